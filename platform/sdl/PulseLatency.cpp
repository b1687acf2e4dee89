/*
 * Asks the PulseAudio server for its list of sink inputs and keeps the latency of the first one
 * owned by this process. Each call builds its own main loop and context, and tears both down
 * before returning. The callback runs only while that loop is being driven here, so it fills the
 * caller's Query on the stack without locks.
 */
#include "platform/sdl/PulseLatency.h"

#if ARROWFALL_HAVE_PULSE
#include <pulse/pulseaudio.h>
#include <unistd.h>

#include <chrono>
#include <string>
#endif

namespace platform::sdl {

#if ARROWFALL_HAVE_PULSE

namespace {

struct Query {
    std::string pid = std::to_string(::getpid());
    bool done = false, found = false;
    PulseStreamLatency latency;
};

void OnSinkInput(pa_context*, const pa_sink_input_info* info, int eol, void* data) {
    auto& query = *static_cast<Query*>(data);
    // Nonzero marks the end of the list or, when negative, an error; info must not be read in
    // either case.
    if (eol) {
        query.done = true;
        return;
    }
    const char* pid = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
    // The null test comes first because comparing a std::string with a null pointer is undefined.
    // After one match, later streams of this process are ignored.
    if (!pid || query.pid != pid || query.found) return;
    query.found = true;
    // Microseconds to seconds: 21333 becomes 0.021333.
    query.latency.bufferSeconds = static_cast<double>(info->buffer_usec) / 1e6;
    query.latency.sinkSeconds = static_cast<double>(info->sink_usec) / 1e6;
}

}  // namespace

std::optional<PulseStreamLatency> QueryPulseStreamLatency() {
    pa_mainloop* loop = pa_mainloop_new();
    if (!loop) return std::nullopt;
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "arrowfall latency");
    std::optional<PulseStreamLatency> result;
    // One deadline covers both connecting and listing, so a slow connection leaves less time for
    // the list.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
    auto iterate = [&] { return pa_mainloop_iterate(loop, 0, nullptr) >= 0 && std::chrono::steady_clock::now() < deadline; };
    if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        pa_context_state_t state = PA_CONTEXT_UNCONNECTED;
        while (iterate()) {
            state = pa_context_get_state(context);
            if (state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state)) break;
            pa_mainloop_prepare(loop, 1000);   // wait up to a millisecond for the server
            pa_mainloop_poll(loop);
            pa_mainloop_dispatch(loop);
        }
        if (state == PA_CONTEXT_READY) {
            Query query;
            if (pa_operation* op = pa_context_get_sink_input_info_list(context, OnSinkInput, &query)) {
                while (!query.done && iterate()) {
                    pa_mainloop_prepare(loop, 1000);
                    pa_mainloop_poll(loop);
                    pa_mainloop_dispatch(loop);
                }
                pa_operation_unref(op);
            }
            // A match that arrived before the deadline counts even if the end of the list did not.
            if (query.found) result = query.latency;
        }
        pa_context_disconnect(context);
    }
    // The context goes before the loop whose API it uses.
    if (context) pa_context_unref(context);
    pa_mainloop_free(loop);
    return result;
}

#else

std::optional<PulseStreamLatency> QueryPulseStreamLatency() { return std::nullopt; }

#endif

}  // namespace platform::sdl
