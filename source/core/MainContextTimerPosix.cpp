// The report timer where the host offers no run loop: a timeout source on
// GLib's default main context, which GTK hosts (and Qt hosts with GLib's
// event dispatcher) run on their user-interface thread. The functions are
// looked up in the GLib the process has loaded, which is always the case
// once the module is: the module links GLib itself (the editor's text goes
// through pango and GObject), so the look-up finds it in any host. What
// decides is the context: the source is attached only where the calling
// thread owns the default context (it is inside the context's loop, which a
// host with no GLib main loop never is), so its ticks come on that thread.
#include <dlfcn.h>

#include <new>
#include <utility>

#include "core/ReportTimer.h"

namespace Tolmer {

namespace {

// GLib's types as its ABI has them (gboolean is an int, guint an unsigned).
struct GMainContext;
struct GSource;
using SourceFunc = int (*)(void* data);
using DestroyNotify = void (*)(void* data);

struct GLibCalls {
    GMainContext* (*mainContextDefault)();
    int (*mainContextIsOwner)(GMainContext*);
    GSource* (*timeoutSourceNew)(unsigned);
    void (*sourceSetCallback)(GSource*, SourceFunc, void*, DestroyNotify);
    unsigned (*sourceAttach)(GSource*, GMainContext*);
    void (*sourceDestroy)(GSource*);
    void (*sourceUnref)(GSource*);
    int (*mainDepth)();
};

template <typename F>
bool lookUp(void* library, const char* name, F& function) {
    function = reinterpret_cast<F>(dlsym(library, name));
    return function != nullptr;
}

// What a tick calls, kept alive by GLib while the source dispatches it (the
// callback's data is released only after a dispatch under way returns), so
// that destroying the source from inside a tick is safe.
struct TickBox {
    std::function<void()> tick;
};

int onTimeout(void* data) {
    static_cast<TickBox*>(data)->tick();
    return 1;  // G_SOURCE_CONTINUE; a source destroyed meanwhile stops anyway
}

void releaseBox(void* data) { delete static_cast<TickBox*>(data); }

// GLib's functions, looked up once in the library the process has loaded
// (the module's own dependency; RTLD_NOLOAD finds it and loads nothing
// else); held until the module unloads.
class GLib {
public:
    GLib() {
        library = dlopen("libglib-2.0.so.0", RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
        if (!library) return;
        found = lookUp(library, "g_main_context_default", calls.mainContextDefault) &&
                lookUp(library, "g_main_context_is_owner", calls.mainContextIsOwner) &&
                lookUp(library, "g_timeout_source_new", calls.timeoutSourceNew) &&
                lookUp(library, "g_source_set_callback", calls.sourceSetCallback) &&
                lookUp(library, "g_source_attach", calls.sourceAttach) &&
                lookUp(library, "g_source_destroy", calls.sourceDestroy) &&
                lookUp(library, "g_source_unref", calls.sourceUnref) &&
                lookUp(library, "g_main_depth", calls.mainDepth);
    }
    ~GLib() {
        if (library) dlclose(library);
    }
    GLib(const GLib&) = delete;
    GLib& operator=(const GLib&) = delete;
    const GLibCalls* get() const { return found ? &calls : nullptr; }

private:
    void* library = nullptr;
    bool found = false;
    GLibCalls calls{};
};

const GLibCalls* glibCalls() {
    static const GLib glib;
    return glib.get();
}

class MainContextTimer final : public ReportTimer {
public:
    MainContextTimer(const GLibCalls& calls, GSource* source) : glib(calls), source(source) {}
    bool ofOurOwn() const override { return true; }
    bool standsIn() const override { return true; }
    // A tick dispatched by the outermost turn of the loop: no dispatch of
    // the host's is under way around it, so no call of the host's is.
    bool tickOutsideHostCalls() const override { return glib.mainDepth() <= 1; }
    ~MainContextTimer() override {
        // GLib calls nothing of this module after the source is destroyed:
        // the box goes now, or when a dispatch under way returns.
        glib.sourceDestroy(source);
        glib.sourceUnref(source);
    }

private:
    const GLibCalls& glib;
    GSource* source;
};

}  // namespace

std::unique_ptr<ReportTimer> ReportTimer::startStandIn(std::function<void()> tick) {
    const GLibCalls* glib = glibCalls();
    GMainContext* context = glib ? glib->mainContextDefault() : nullptr;
    // The thread runs the context's loop (a dispatch of it is under way, or
    // the thread holds it acquired): the source's ticks come on this thread.
    if (!context || !glib->mainContextIsOwner(context)) return nullptr;
    auto* box = new (std::nothrow) TickBox{std::move(tick)};
    GSource* source = box ? glib->timeoutSourceNew(kReportTimerMs) : nullptr;
    std::unique_ptr<MainContextTimer> timer;
    if (source) timer.reset(new (std::nothrow) MainContextTimer(*glib, source));
    if (!timer) {
        if (source) glib->sourceUnref(source);
        delete box;
        return nullptr;
    }
    glib->sourceSetCallback(source, onTimeout, box, releaseBox);
    glib->sourceAttach(source, context);
    return timer;
}

}  // namespace Tolmer
