#pragma once
// <coroutine>, wherever the standard library has it: the browser build's libc++ 13 still keeps
// it under <experimental/coroutine>, so its names are brought into std here and the routines
// are written once against std.
#if __has_include(<coroutine>)
#include <coroutine>
#else
#include <experimental/coroutine>
namespace std {
using std::experimental::coroutine_handle;
using std::experimental::noop_coroutine;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace std
#endif
