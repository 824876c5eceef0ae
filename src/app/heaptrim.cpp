#include "app/heaptrim.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {
void trim_now()
{
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif
    if (const auto &hook = HeapTrim::trim_hook_for_tests())
        hook();
}

// Trims as it is deleted. Its deletion is posted after those already waiting, and the event loop
// delivers them in order, so it goes last.
class TrimWhenDeleted : public QObject
{
public:
    // The application's child: one still waiting when the application ends goes with it.
    TrimWhenDeleted()
        : QObject(QCoreApplication::instance())
    {}

    ~TrimWhenDeleted() override
    {
        if (armed)
            trim_now();
    }

    bool armed = true;
};

QPointer<TrimWhenDeleted> &waiting()
{
    static QPointer<TrimWhenDeleted> trim;
    return trim;
}
} // namespace

void HeapTrim::request()
{
    if (TrimWhenDeleted *earlier = waiting()) {
        earlier->armed = false;
        // Deleting it takes its posted deletion back as well.
        delete earlier;
    }
    auto *trim = new TrimWhenDeleted;
    waiting() = trim;
    trim->deleteLater();
}

std::function<void()> &HeapTrim::trim_hook_for_tests()
{
    static std::function<void()> hook;
    return hook;
}
