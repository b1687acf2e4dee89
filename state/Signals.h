#pragma once
// The signal hub: typed, process-wide event channels, one instance per signal class.
//
//   Listener<Args...>         an (object, member operation) pair; equal when both are the same
//   ISignal, ABaseSignal      a signal's identity: Hash() is its class name, computed once
//   ASignal<Args...>          AddListener / RemoveListener / Dispatch, with 0 to 3 arguments
//   SignalHub                 one instance per signal class, created on first Get
//   Signals                   the static facade over the one hub: Signals::Get<MissSignal>()
//   AddNewNoteSignal ... RefreshCoinSignal    the game's nine signals (end of this file)
//
// Dispatch calls the listeners as they stood when it began: AddListener and RemoveListener
// replace the list instead of editing it, so a listener added or removed during a dispatch
// counts from the next one. A dispatch copies no list and allocates nothing. An exception from
// a listener ends the dispatch and reaches the sender.
//
// Listeners and dead objects: the hub never drops a listener by itself, so whoever adds one
// removes it, as a rule in the OnDisable that matches the OnEnable that added it. A listener may
// also carry a lifetime token (a weak_ptr to anything that lives exactly as long as its object);
// once the token has expired the listener is skipped by every dispatch, so a forgotten
// RemoveListener leaves an entry that is never called rather than a call into freed memory.
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

namespace gameplay {
class NoteItem;   // a live note on the play screen
}  // namespace gameplay

namespace state::signal_detail {
// The class's full name as written in the source ("AddNewNoteSignal", "game::Foo").
std::string ClassName(const std::type_info& type);
}  // namespace state::signal_detail

namespace state {

template <typename... Args>
class Listener {
public:
    // `object` must be (or derive from) the class that declares `operation`.
    template <typename Object, typename Class>
    Listener(Object* object, void (Class::*operation)(Args...), std::weak_ptr<const void> lifetime = {})
        : Listener(static_cast<Class*>(object), operation, &InvokeMember<Class, decltype(operation)>,
                   std::move(lifetime)) {}

    template <typename Object, typename Class>
    Listener(const Object* object, void (Class::*operation)(Args...) const,
             std::weak_ptr<const void> lifetime = {})
        : Listener(const_cast<Class*>(static_cast<const Class*>(object)), operation,
                   &InvokeConstMember<Class, decltype(operation)>, std::move(lifetime)) {}

    // A free function: the "object" is none, the operation the function.
    explicit Listener(void (*function)(Args...)) : Listener(static_cast<void*>(nullptr), function) {}

    void operator()(Args... args) const { invoke_(object_, operation_, args...); }

    // True when a lifetime token was given and its owner is gone.
    bool Expired() const { return tracked_ && lifetime_.expired(); }

    friend bool operator==(const Listener& a, const Listener& b) {
        return a.object_ == b.object_ && *a.class_ == *b.class_ && a.operation_ == b.operation_;
    }

private:
    // A member operation pointer, kept as its bytes so that pairs of different classes fit one
    // list and compare by value.
    using Operation = std::array<unsigned char, 2 * sizeof(void*)>;
    using Invoke = void (*)(void*, const Operation&, Args...);

    template <typename Class, typename Pointer>
    static void InvokeMember(void* object, const Operation& operation, Args... args) {
        Pointer member;
        std::memcpy(&member, operation.data(), sizeof member);
        (static_cast<Class*>(object)->*member)(args...);
    }
    template <typename Class, typename Pointer>
    static void InvokeConstMember(void* object, const Operation& operation, Args... args) {
        Pointer member;
        std::memcpy(&member, operation.data(), sizeof member);
        (static_cast<const Class*>(object)->*member)(args...);
    }
    static void InvokeFunction(void*, const Operation& operation, Args... args) {
        void (*function)(Args...);
        std::memcpy(&function, operation.data(), sizeof function);
        function(args...);
    }

    // True for a default-made weak_ptr (no token given), false for one that ever had an owner.
    static bool IsEmpty(const std::weak_ptr<const void>& token) {
        const std::weak_ptr<const void> none;
        return !token.owner_before(none) && !none.owner_before(token);
    }

    template <typename Class, typename Pointer>
    Listener(Class* object, Pointer operation, Invoke invoke, std::weak_ptr<const void> lifetime)
        : object_(object), class_(&typeid(Class)), invoke_(invoke), lifetime_(std::move(lifetime)) {
        static_assert(sizeof(Pointer) <= sizeof(Operation), "member operation pointer too large");
        std::memcpy(operation_.data(), &operation, sizeof operation);
        tracked_ = !IsEmpty(lifetime_);
    }
    Listener(void* none, void (*function)(Args...))
        : object_(none), class_(&typeid(void)), invoke_(&InvokeFunction) {
        std::memcpy(operation_.data(), &function, sizeof function);
    }

    void* object_ = nullptr;
    const std::type_info* class_;
    Operation operation_{};
    Invoke invoke_;
    std::weak_ptr<const void> lifetime_;
    bool tracked_ = false;
};

class ISignal {
public:
    virtual ~ISignal() = default;
    virtual const std::string& Hash() const = 0;
};

class ABaseSignal : public ISignal {
public:
    // The full name of the signal's own class, computed on first request.
    const std::string& Hash() const override {
        if (_hash.empty()) _hash = signal_detail::ClassName(typeid(*this));
        return _hash;
    }

protected:
    mutable std::string _hash;
};

template <typename... Args>
class ASignal : public ABaseSignal {
    static_assert(sizeof...(Args) <= 3, "a signal carries at most three arguments");

public:
    using ListenerType = Listener<Args...>;

    // Appends; a listener added twice is called twice per dispatch.
    void AddListener(const ListenerType& listener) {
        auto next = std::make_shared<List>();
        if (callback) {
            next->reserve(callback->size() + 1);
            *next = *callback;
        }
        next->push_back(listener);
        callback = std::move(next);
    }
    template <typename Object, typename Class>
    void AddListener(Object* object, void (Class::*operation)(Args...)) {
        AddListener(ListenerType(object, operation));
    }

    // Removes the last entry equal to `listener`; without one, nothing changes.
    void RemoveListener(const ListenerType& listener) {
        if (!callback) return;
        const List& current = *callback;
        for (std::size_t i = current.size(); i-- > 0;) {
            if (current[i] == listener) {
                auto next = std::make_shared<List>();
                next->reserve(current.size() - 1);
                next->insert(next->end(), current.begin(), current.begin() + static_cast<std::ptrdiff_t>(i));
                next->insert(next->end(), current.begin() + static_cast<std::ptrdiff_t>(i) + 1, current.end());
                callback = std::move(next);
                return;
            }
        }
    }
    template <typename Object, typename Class>
    void RemoveListener(Object* object, void (Class::*operation)(Args...)) {
        RemoveListener(ListenerType(object, operation));
    }

    void Dispatch(Args... args) {
        const std::shared_ptr<const List> snapshot = callback;   // the list as it is now
        if (!snapshot) return;
        for (const ListenerType& listener : *snapshot)
            if (!listener.Expired()) listener(args...);
    }

private:
    using List = std::vector<ListenerType>;
    std::shared_ptr<const List> callback;   // never edited in place; null while empty
};

class SignalHub {
public:
    // The registered instance of S, created through Bind on the first request.
    template <typename S>
    S& Get() {
        static_assert(std::is_base_of_v<ISignal, S>, "S must be a signal");
        if (ISignal* found = Find(typeid(S))) return static_cast<S&>(*found);
        return Bind<S>();
    }

    // Registers a new S; if S is registered already, logs an error and returns that instance.
    template <typename S>
    S& Bind() {
        static_assert(std::is_base_of_v<ISignal, S>, "S must be a signal");
        if (ISignal* found = Find(typeid(S))) {
            LogAlreadyRegistered(typeid(S));
            return static_cast<S&>(*found);
        }
        return static_cast<S&>(Register(typeid(S), std::make_unique<S>()));
    }

    // The first signal, in registration order, whose Hash equals `hash` exactly; else null.
    ISignal* GetSignalByHash(std::string_view hash) const;

    // Act only when the signal found by `hash` exists and takes no arguments.
    void AddListenerToHash(std::string_view hash, const Listener<>& listener);
    void RemoveListenerFromHash(std::string_view hash, const Listener<>& listener);

private:
    ISignal* Find(std::type_index type) const;
    ISignal& Register(std::type_index type, std::unique_ptr<ISignal> signal);
    static void LogAlreadyRegistered(const std::type_info& type);

    std::unordered_map<std::type_index, ISignal*> signals;   // class -> its one instance
    std::vector<std::unique_ptr<ISignal>> registered_;       // owns them, in registration order
};

class Signals {
public:
    Signals() = delete;

    static SignalHub hub;

    template <typename S>
    static S& Get() { return hub.Get<S>(); }
    static void AddListenerToHash(std::string_view hash, const Listener<>& listener) {
        hub.AddListenerToHash(hash, listener);
    }
    static void RemoveListenerFromHash(std::string_view hash, const Listener<>& listener) {
        hub.RemoveListenerFromHash(hash, listener);
    }
};

}  // namespace state

// ---- the game's signals ----------------------------------------------------------------------
// They stay in the global namespace: a signal's hash is its class's full name, and the names the
// game's signals answer to are these bare ones.

// A note the player must hit has been spawned and is moving.
class AddNewNoteSignal : public state::ASignal<gameplay::NoteItem*> {};
// A note left its lane's hit area unplayed (it is already set to MISS).
class MissSignal : public state::ASignal<gameplay::NoteItem*> {};
// A long note the player must hit left the hold area; the argument is its lane.
class EatLongNoteSignal : public state::ASignal<int> {};
// A note the player need not hit has come down to the opponent's height.
class StartEatNotMustNoteSignal : public state::ASignal<gameplay::NoteItem*> {};
// A long note the player need not hit left the hold area.
class FinishEatNotMustNoteSignal : public state::ASignal<gameplay::NoteItem*> {};
// A tutorial note reached its lane's hit area; the argument is its lane.
class ShowTutorialSignal : public state::ASignal<int> {};
// The pause screen opened (the name's spelling is part of the game's interface).
class PauseGamePlaySiganel : public state::ASignal<> {};
// Play resumed from the pause screen.
class ResumeGamePlaySignal : public state::ASignal<> {};
// A song was bought and the new balance stored.
class RefreshCoinSignal : public state::ASignal<> {};
