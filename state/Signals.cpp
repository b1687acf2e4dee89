/*
 * Creates the readable class names of signals and keeps the hub's two views of them. Register puts
 * the owner in registered_ and a plain pointer to the same object in signals, so the two must stay
 * in step. Lookup by type uses the map; lookup by name walks registered_ and compares hashes.
 */
#include "state/Signals.h"

#include <cxxabi.h>
#include <spdlog/spdlog.h>

#include <cstdlib>

namespace state::signal_detail {

std::string ClassName(const std::type_info& type) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = (status == 0 && demangled) ? demangled : type.name();
    // __cxa_demangle returns malloc'd memory, so it is freed here, after the copy; freeing null
    // does nothing.
    std::free(demangled);
    return name;
}

}  // namespace state::signal_detail

namespace state {

SignalHub Signals::hub;

ISignal* SignalHub::GetSignalByHash(std::string_view hash) const {
    for (const auto& signal : registered_)
        if (signal->Hash() == hash) return signal.get();
    return nullptr;
}

void SignalHub::AddListenerToHash(std::string_view hash, const Listener<>& listener) {
    // The cast gives null both for an unknown name and for a signal with arguments, so the call
    // then does nothing, without a log.
    if (auto* signal = dynamic_cast<ASignal<>*>(GetSignalByHash(hash))) signal->AddListener(listener);
}

void SignalHub::RemoveListenerFromHash(std::string_view hash, const Listener<>& listener) {
    if (auto* signal = dynamic_cast<ASignal<>*>(GetSignalByHash(hash))) signal->RemoveListener(listener);
}

ISignal* SignalHub::Find(std::type_index type) const {
    const auto found = signals.find(type);
    return found == signals.end() ? nullptr : found->second;
}

ISignal& SignalHub::Register(std::type_index type, std::unique_ptr<ISignal> signal) {
    // Growing the vector moves the owning pointers, not the signals, so references handed out
    // earlier stay valid.
    ISignal& added = *registered_.emplace_back(std::move(signal));
    signals.emplace(type, &added);
    return added;
}

void SignalHub::LogAlreadyRegistered(const std::type_info& type) {
    spdlog::error("Signal already registered for type {}", signal_detail::ClassName(type));
}

}  // namespace state
