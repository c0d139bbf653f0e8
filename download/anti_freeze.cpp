#include "download/anti_freeze.h"

#include <QEventLoop>
#include <QThread>

#include <atomic>
#include <exception>
#include <memory>

namespace txt {

std::string RunAntiFrozen(const std::function<std::string()>& exchange, const std::function<void()>& cancel)
{
    std::string result;
    std::exception_ptr error;
    std::atomic<bool> done{false};
    QEventLoop loop;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            result = exchange();
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    }));
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    if (!done && cancel) cancel();  // the loop was ended from outside: the program is quitting
    worker->wait();
    if (error) std::rethrow_exception(error);
    return result;
}

}  // namespace txt
