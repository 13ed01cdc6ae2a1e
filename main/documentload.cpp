#include "main/documentload.h"

#include "framework/waitcursor.h"
#include "main/windowwait.h"

#include <QCoreApplication>
#include <QString>

#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// What the loading thread and the window share; the last of the two to let go of it frees it.
struct TLoad
{
    std::mutex Mutex;
    // The window gave up waiting: the program is ending and may be taking the toolkit down.
    bool GivenUp = false;
    std::optional<TTextStore> Text;
    std::exception_ptr Failure;
};

} // namespace

std::optional<TTextStore> LoadDocument(const QString &path, qint64 capacity)
{
    auto load = std::make_shared<TLoad>();
    auto wait = std::make_shared<TWindowWait>();
    std::thread reader;
    try {
        reader = std::thread([load, wait, path, capacity] {
            std::optional<TTextStore> text;
            std::exception_ptr failure;
            try {
                text.emplace(TTextStore::FromFile(path, capacity));
            } catch (...) {
                failure = std::current_exception();
            }
            // The window is told only while it still waits, which also means the application
            // object is still there to take the call.
            const std::lock_guard lock(load->Mutex);
            if (load->GivenUp)
                return;
            load->Text = std::move(text);
            load->Failure = failure;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [wait] { wait->Finish(); }, Qt::QueuedConnection);
        });
    } catch (const std::system_error &) {
        // No thread to be had: the load runs here, as a plain load does.
        const TWaitCursor cursor;
        return TTextStore::FromFile(path, capacity);
    }
    reader.detach();

    const bool finished = wait->Run();
    const std::lock_guard lock(load->Mutex);
    if (!finished) {
        load->GivenUp = true;
        return std::nullopt;
    }
    if (load->Failure)
        std::rethrow_exception(load->Failure);
    return std::move(load->Text);
}
