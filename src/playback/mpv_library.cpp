/*
 * Defines libmpv's C functions itself and forwards each call through a table of pointers looked up
 * in the library at run time. The first call that needs the table opens the library, or waits for
 * an opening that a preload started. The outcome, good or bad, is kept in a shared future, so a
 * failed opening is not tried again. Once a caller has the table, its address is published in an
 * atomic pointer and later calls skip the lock.
 */
#include "playback/mpv_library.h"

#include <mpv/client.h>
#include <mpv/render.h>

#include <dlfcn.h>

#include <atomic>
#include <future>
#include <mutex>
#include <type_traits>

namespace {

// The library of the client API these headers describe.
static_assert(MPV_CLIENT_API_VERSION >> 16 == 2, "client API 2 is libmpv.so.2");
// The major API number is part of the name: a header version of 2.1 is 2 * 65536 + 1 = 131073,
// which shifted right by 16 gives the 2 used here.
constexpr const char* MPV_LIBRARY = "libmpv.so.2";

// Each field takes its type from the header's declaration. A further function needs a field here,
// a take() line in OpenLibrary and a forwarder below.
struct MpvFunctions {
  decltype(&::mpv_create) create = nullptr;
  decltype(&::mpv_initialize) initialize = nullptr;
  decltype(&::mpv_terminate_destroy) terminate_destroy = nullptr;
  decltype(&::mpv_set_option_string) set_option_string = nullptr;
  decltype(&::mpv_command) command = nullptr;
  decltype(&::mpv_get_property) get_property = nullptr;
  decltype(&::mpv_set_property) set_property = nullptr;
  decltype(&::mpv_set_property_string) set_property_string = nullptr;
  decltype(&::mpv_observe_property) observe_property = nullptr;
  decltype(&::mpv_wait_event) wait_event = nullptr;
  decltype(&::mpv_set_wakeup_callback) set_wakeup_callback = nullptr;
  decltype(&::mpv_get_time_us) get_time_us = nullptr;
  decltype(&::mpv_render_context_create) render_context_create = nullptr;
  decltype(&::mpv_render_context_free) render_context_free = nullptr;
  decltype(&::mpv_render_context_get_info) render_context_get_info = nullptr;
  decltype(&::mpv_render_context_render) render_context_render = nullptr;
  decltype(&::mpv_render_context_report_swap) render_context_report_swap = nullptr;
  decltype(&::mpv_render_context_set_update_callback) render_context_set_update_callback = nullptr;
  decltype(&::mpv_render_context_update) render_context_update = nullptr;
  bool ok = false;
};

MpvFunctions OpenLibrary() {
  MpvFunctions f;
  // RTLD_NOW makes an unresolved dependency fail here instead of during a film, and RTLD_LOCAL
  // keeps the library's symbols out of the global scope. The handle is not closed, so the pointers
  // taken from it stay valid.
  void* library = ::dlopen(MPV_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (!library) return f;
  bool all = true;
  // The cast follows the field's type, but nothing ties the field to the name string: the two must
  // be kept matching by hand.
  auto take = [&](auto& fn, const char* name) {
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(library, name));
    all = all && fn;
  };
  take(f.create, "mpv_create");
  take(f.initialize, "mpv_initialize");
  take(f.terminate_destroy, "mpv_terminate_destroy");
  take(f.set_option_string, "mpv_set_option_string");
  take(f.command, "mpv_command");
  take(f.get_property, "mpv_get_property");
  take(f.set_property, "mpv_set_property");
  take(f.set_property_string, "mpv_set_property_string");
  take(f.observe_property, "mpv_observe_property");
  take(f.wait_event, "mpv_wait_event");
  take(f.set_wakeup_callback, "mpv_set_wakeup_callback");
  take(f.get_time_us, "mpv_get_time_us");
  take(f.render_context_create, "mpv_render_context_create");
  take(f.render_context_free, "mpv_render_context_free");
  take(f.render_context_get_info, "mpv_render_context_get_info");
  take(f.render_context_render, "mpv_render_context_render");
  take(f.render_context_report_swap, "mpv_render_context_report_swap");
  take(f.render_context_set_update_callback, "mpv_render_context_set_update_callback");
  take(f.render_context_update, "mpv_render_context_update");
  // A library without one of them is not the one built against: no film at all.
  if (!all) return MpvFunctions{};
  f.ok = true;
  return f;
}

std::mutex g_mutex;
// Not valid() until somebody first asks for the library.
std::shared_future<MpvFunctions> g_opening;  // kept for the life of the process
// Points into the state held by g_opening, so it is good for as long as that future is.
std::atomic<const MpvFunctions*> g_functions{nullptr};

// The launch policy counts only for the call that creates the future; later callers get the same
// one whatever they pass. The lock covers just that creation, not the opening itself when it is
// deferred.
std::shared_future<MpvFunctions> Opening(std::launch how) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_opening.valid()) g_opening = std::async(how, OpenLibrary).share();
  return g_opening;
}

const MpvFunctions& Functions() {
  // The acquire pairs with the release store below, so a thread that sees the pointer also sees
  // the filled table.
  if (const MpvFunctions* f = g_functions.load(std::memory_order_acquire)) return *f;
  // Deferred unless a preload already runs: the first caller opens it, others wait.
  const MpvFunctions& f = Opening(std::launch::deferred).get();
  // Several threads may get here together; they all store the same address.
  g_functions.store(&f, std::memory_order_release);
  return f;
}

}  // namespace

namespace tv {

// Dropping the returned copy does not block, because g_opening still shares its state; the last
// future of an async task would wait for it on destruction.
void PreloadMpvLibrary() { Opening(std::launch::async); }

bool MpvLibraryAvailable() { return Functions().ok; }

bool MpvLibraryLoaded() {
  // RTLD_NOLOAD gives a handle only if the library is already resident, but still adds a
  // reference, which the dlclose below gives back.
  void* library = ::dlopen(MPV_LIBRARY, RTLD_LAZY | RTLD_NOLOAD);
  if (!library) return false;
  ::dlclose(library);
  // This says only that the library is mapped: with a function missing, MpvLibraryAvailable() is
  // still false.
  return true;
}

}  // namespace tv

// libmpv's functions as the headers declare them. Only a handle libmpv made reaches
// those that take one, so without the library only mpv_create is ever called. The
// program is not linked with -rdynamic, so these never stand in for libmpv's own.
extern "C" {

mpv_handle* mpv_create(void) {
  const MpvFunctions& f = Functions();
  // Null is also how libmpv itself reports a failed creation, so callers need one test for both
  // cases.
  return f.ok ? f.create() : nullptr;
}

// From here on ok is not tested: a handle from mpv_create already implies a complete table.
int mpv_initialize(mpv_handle* ctx) { return Functions().initialize(ctx); }
void mpv_terminate_destroy(mpv_handle* ctx) { Functions().terminate_destroy(ctx); }
int mpv_set_option_string(mpv_handle* ctx, const char* name, const char* data) {
  return Functions().set_option_string(ctx, name, data);
}
int mpv_command(mpv_handle* ctx, const char** args) { return Functions().command(ctx, args); }
int mpv_get_property(mpv_handle* ctx, const char* name, mpv_format format, void* data) {
  return Functions().get_property(ctx, name, format, data);
}
int mpv_set_property(mpv_handle* ctx, const char* name, mpv_format format, void* data) {
  return Functions().set_property(ctx, name, format, data);
}
int mpv_set_property_string(mpv_handle* ctx, const char* name, const char* data) {
  return Functions().set_property_string(ctx, name, data);
}
int mpv_observe_property(mpv_handle* mpv, uint64_t reply_userdata, const char* name, mpv_format format) {
  return Functions().observe_property(mpv, reply_userdata, name, format);
}
mpv_event* mpv_wait_event(mpv_handle* ctx, double timeout) { return Functions().wait_event(ctx, timeout); }
void mpv_set_wakeup_callback(mpv_handle* ctx, void (*cb)(void* d), void* d) {
  Functions().set_wakeup_callback(ctx, cb, d);
}
int64_t mpv_get_time_us(mpv_handle* ctx) { return Functions().get_time_us(ctx); }

// Needs a handle from mpv_create, so a render context it yields implies a filled table for the
// calls below too.
int mpv_render_context_create(mpv_render_context** res, mpv_handle* mpv, mpv_render_param* params) {
  return Functions().render_context_create(res, mpv, params);
}
void mpv_render_context_free(mpv_render_context* ctx) { Functions().render_context_free(ctx); }
int mpv_render_context_get_info(mpv_render_context* ctx, mpv_render_param param) {
  return Functions().render_context_get_info(ctx, param);
}
int mpv_render_context_render(mpv_render_context* ctx, mpv_render_param* params) {
  return Functions().render_context_render(ctx, params);
}
void mpv_render_context_report_swap(mpv_render_context* ctx) { Functions().render_context_report_swap(ctx); }
void mpv_render_context_set_update_callback(mpv_render_context* ctx, mpv_render_update_fn callback,
                                            void* callback_ctx) {
  Functions().render_context_set_update_callback(ctx, callback, callback_ctx);
}
uint64_t mpv_render_context_update(mpv_render_context* ctx) { return Functions().render_context_update(ctx); }

}  // extern "C"
