#pragma once
// <coroutine>, or the browser build's library's <experimental/coroutine> with its names
// brought into std (the compiler looks for the traits there itself).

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
