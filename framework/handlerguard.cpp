#include "framework/handlerguard.h"

#include "framework/application.h"
#include "core/failure.h"

#include <new>

void RunHandler(void (*body)(void *), void *context) noexcept
{
    try {
        body(context);
    } catch (const EFailure &failure) {
        Application->ShowException(failure.Message());
    } catch (const std::bad_alloc &) {
        Application->ShowException(QStringLiteral("Out of memory"));
    } catch (const std::exception &failure) {
        Application->ShowException(QString::fromLocal8Bit(failure.what()));
    } catch (...) {
        Application->ShowException(QStringLiteral("Unexpected failure"));
    }
}
