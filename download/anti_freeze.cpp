#include "download/anti_freeze.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace txt {

namespace {

// Worker threads are kept for reuse, since starting a thread per exchange costs more than a
// loopback exchange itself. There is no practical limit on the count: an exchange started from
// inside another one's wait (another client's) must never queue behind it.
QThreadPool& Workers()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(64);
        p->setExpiryTimeout(60000);
        return p;
    }();
    return *pool;
}

struct Outcome {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::string result;
    std::exception_ptr error;
};

}  // namespace

std::string RunAntiFrozen(const std::function<std::string()>& exchange, const std::function<void()>& cancel)
{
    auto outcome = std::make_shared<Outcome>();
    QEventLoop loop;
    QEventLoop* waiting = &loop;
    Workers().start([outcome, exchange, waiting] {
        std::string result;
        std::exception_ptr error;
        try {
            result = exchange();
        } catch (...) {
            error = std::current_exception();
        }
        // Posted before `done` is set: the caller keeps the loop alive until then, and the
        // event is dropped with the loop if the caller never ran it.
        QMetaObject::invokeMethod(waiting, &QEventLoop::quit, Qt::QueuedConnection);
        {
            std::lock_guard<std::mutex> lock(outcome->mutex);
            outcome->result = std::move(result);
            outcome->error = error;
            outcome->done = true;
        }
        outcome->finished.notify_all();
    });
    {
        std::unique_lock<std::mutex> lock(outcome->mutex);
        if (!outcome->done) {
            lock.unlock();
            loop.exec();
            lock.lock();
        }
        if (!outcome->done && cancel) {
            // The loop was ended from outside (the program is quitting): end the exchange.
            lock.unlock();
            cancel();
            lock.lock();
        }
        outcome->finished.wait(lock, [&] { return outcome->done; });
    }
    if (outcome->error) std::rethrow_exception(outcome->error);
    return std::move(outcome->result);
}

}  // namespace txt
