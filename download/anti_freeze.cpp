#include "download/anti_freeze.h"

#include <QEventLoop>
#include <QThread>

#include <exception>

namespace txt {

std::string RunAntiFrozen(const std::function<std::string()>& exchange)
{
    std::string result;
    std::exception_ptr error;
    QEventLoop loop;
    QThread* worker = QThread::create([&] {
        try {
            result = exchange();
        } catch (...) {
            error = std::current_exception();
        }
    });
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    worker->wait();
    delete worker;
    if (error) std::rethrow_exception(error);
    return result;
}

}  // namespace txt
