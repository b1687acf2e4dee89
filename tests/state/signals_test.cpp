/*
 * Checks signals by their effects: recording objects push a line into a vector the test owns, and
 * the test compares that vector with the expected calls in order. Signals are made as locals or
 * fetched from a hub, which hands out one instance per signal class and can also find it by its
 * name. Listeners are pairs of an object and a member function, and that pair is also what removal
 * matches on. Where a test dispatches in several steps, it usually clears the vector between them
 * so that a comparison covers the latest step alone.
 */
#include "state/Signals.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace gameplay;

using namespace state;

namespace {

// A screen-like object that records which of its operations were called, in order.
struct Screen {
    std::string name;
    // Borrowed, not owned. Several screens share one vector, which is what makes the order of
    // calls across different objects visible, so the vector has to outlive them.
    std::vector<std::string>* log;

    void OnPause() { log->push_back(name + ".OnPause"); }
    void OnResume() { log->push_back(name + ".OnResume"); }
    void OnLane(int lane) { log->push_back(name + ".OnLane" + std::to_string(lane)); }
    // The pointer is only tested for null and never followed, so a test may pass an address that
    // is not a real note.
    void OnNote(NoteItem* note) { log->push_back(name + (note ? ".OnNote" : ".OnNote(null)")); }
    void Peek() const { log->push_back(name + ".Peek"); }
};

// Lets a base class operation be bound to a pointer of a derived type, one of the equality cases
// below.
struct DerivedScreen : Screen {};

class Throwing {
public:
    void Fail() { throw std::runtime_error("listener failed"); }
};

namespace inner {
// Sits in a nested namespace so that its full name has qualifiers in front, unlike the signals
// declared elsewhere that the hash test also reads.
class NamedSignal : public ASignal<> {};
}  // namespace inner

TEST(Signals, OneInstancePerSignalClass) {
    auto& first = Signals::Get<MissSignal>();
    EXPECT_EQ(&first, &Signals::Get<MissSignal>());
    // The two signals have different types, so their addresses are compared as plain void
    // pointers.
    EXPECT_NE(static_cast<void*>(&first), static_cast<void*>(&Signals::Get<AddNewNoteSignal>()));

    SignalHub hub;
    EXPECT_NE(&hub.Get<MissSignal>(), &first) << "each hub keeps its own instances";
    EXPECT_EQ(&hub.Get<MissSignal>(), &hub.Get<MissSignal>());
}

TEST(Signals, BindingAClassTwiceLogsAndKeepsTheFirstInstance) {
    // Room for four messages although one is expected, so a surplus message would show up in the
    // size check instead of pushing out the first.
    auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(4);
    // Level and text alone, with no time in the line, so the result can be compared as an exact
    // string.
    sink->set_pattern("%l: %v");
    const auto previous = spdlog::default_logger();
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("signals-test", sink));

    SignalHub hub;
    auto& bound = hub.Bind<RefreshCoinSignal>();
    // The first binding is silent; the error belongs to the second one, which still returns the
    // instance already bound.
    EXPECT_TRUE(sink->last_formatted().empty());
    EXPECT_EQ(&hub.Bind<RefreshCoinSignal>(), &bound);
    EXPECT_EQ(&hub.Get<RefreshCoinSignal>(), &bound);
    const std::vector<std::string> lines = sink->last_formatted();
    // The previous logger goes back before the ASSERT, because a failing ASSERT leaves the test at
    // once and later tests would then log into this sink.
    spdlog::set_default_logger(previous);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "error: Signal already registered for type RefreshCoinSignal\n");
}

TEST(Signals, HashIsTheFullClassName) {
    SignalHub hub;
    EXPECT_EQ(hub.Get<AddNewNoteSignal>().Hash(), "AddNewNoteSignal");
    EXPECT_EQ(hub.Get<PauseGamePlaySiganel>().Hash(), "PauseGamePlaySiganel");
    // Read through the base interface, which shows that the name belongs to the concrete class and
    // not to the type of the reference.
    const ISignal& named = hub.Get<inner::NamedSignal>();
    EXPECT_EQ(named.Hash(), "(anonymous namespace)::inner::NamedSignal");
}

TEST(Signals, ListenersRunInOrderOncePerAddition) {
    std::vector<std::string> log;
    Screen a{"a", &log}, b{"b", &log};
    ResumeGamePlaySignal signal;
    signal.Dispatch();   // nobody listens: nothing happens
    signal.AddListener(&a, &Screen::OnResume);
    signal.AddListener(&b, &Screen::OnResume);
    // The same pair again is a second entry, not a duplicate to be dropped, so one dispatch calls
    // a twice.
    signal.AddListener(&a, &Screen::OnResume);
    signal.Dispatch();
    EXPECT_EQ(log, (std::vector<std::string>{"a.OnResume", "b.OnResume", "a.OnResume"}));

    // Removal takes the last equal entry, built afresh from the same pair.
    log.clear();
    // The list is a, b, a. Taking out the last match leaves a, b; taking out the first would leave
    // b, a and fail the comparison.
    signal.RemoveListener(Listener<>(&a, &Screen::OnResume));
    signal.Dispatch();
    EXPECT_EQ(log, (std::vector<std::string>{"a.OnResume", "b.OnResume"}));

    // A pair never added, or a different operation of the same object, changes nothing.
    log.clear();
    Screen c{"c", &log};
    signal.RemoveListener(&c, &Screen::OnResume);
    signal.RemoveListener(&a, &Screen::OnPause);
    signal.Dispatch();
    EXPECT_EQ(log, (std::vector<std::string>{"a.OnResume", "b.OnResume"}));

    log.clear();
    signal.RemoveListener(&a, &Screen::OnResume);
    signal.RemoveListener(&b, &Screen::OnResume);
    // The list is already empty here, since a and b each had one entry left. Removing b once more
    // must do nothing.
    signal.RemoveListener(&b, &Screen::OnResume);
    signal.Dispatch();
    EXPECT_TRUE(log.empty());
}

TEST(Signals, ListenerEqualityIsObjectAndOperation) {
    std::vector<std::string> log;
    Screen a{"a", &log}, b{"b", &log};
    DerivedScreen d;
    d.name = "d";
    d.log = &log;
    struct Row {
        const char* what;
        Listener<> first, second;
        bool equal;
    };
    // The derived row uses the base class operation on both sides, and the const rows show that
    // const and non-const operations can be held by the same listener type.
    const Row rows[] = {
        {"same pair", Listener<>(&a, &Screen::OnPause), Listener<>(&a, &Screen::OnPause), true},
        {"other operation", Listener<>(&a, &Screen::OnPause), Listener<>(&a, &Screen::OnResume), false},
        {"other object", Listener<>(&a, &Screen::OnPause), Listener<>(&b, &Screen::OnPause), false},
        {"derived object, base operation", Listener<>(&d, &Screen::OnPause), Listener<>(&d, &Screen::OnPause), true},
        {"const operation", Listener<>(&a, &Screen::Peek), Listener<>(&a, &Screen::Peek), true},
        {"const against non-const", Listener<>(&a, &Screen::Peek), Listener<>(&a, &Screen::OnPause), false},
    };
    for (const Row& row : rows) EXPECT_EQ(row.first == row.second, row.equal) << row.what;
}

TEST(Signals, ArgumentsReachEveryListener) {
    std::vector<std::string> log;
    Screen a{"a", &log}, b{"b", &log};
    EatLongNoteSignal lanes;
    lanes.AddListener(&a, &Screen::OnLane);
    lanes.AddListener(&b, &Screen::OnLane);
    lanes.Dispatch(3);
    AddNewNoteSignal notes;
    notes.AddListener(&a, &Screen::OnNote);
    // Any non-null address will do, because OnNote just checks for null. The pointer must not be
    // used as a NoteItem.
    notes.Dispatch(reinterpret_cast<NoteItem*>(&b));
    notes.Dispatch(nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"a.OnLane3", "b.OnLane3", "a.OnNote", "a.OnNote(null)"}));
}

// A listener that changes the list of the signal that is calling it.
struct Editor {
    PauseGamePlaySiganel* signal;
    Screen* other;
    std::vector<std::string>* log;
    void AddOther() {
        log->push_back("AddOther");
        signal->AddListener(other, &Screen::OnPause);
    }
    void RemoveOther() {
        log->push_back("RemoveOther");
        signal->RemoveListener(other, &Screen::OnPause);
    }
    void RemoveSelf() {
        log->push_back("RemoveSelf");
        // The pair must equal the one that was added, this object with this very operation, or the
        // entry stays in the list.
        signal->RemoveListener(this, &Editor::RemoveSelf);
    }
};

struct Reentrant {
    PauseGamePlaySiganel* signal;
    std::vector<std::string>* log;
    int calls = 0;
    void Again() {
        log->push_back("Again");
        // Dispatches again on the first call alone. Without the counter the nested dispatch would
        // call Again without end.
        if (++calls == 1) signal->Dispatch();
    }
};

TEST(Signals, ChangesDuringADispatchCountFromTheNextOne) {
    std::vector<std::string> log;
    PauseGamePlaySiganel signal;
    Screen late{"late", &log};
    Editor editor{&signal, &late, &log};

    signal.AddListener(&editor, &Editor::AddOther);
    signal.Dispatch();
    EXPECT_EQ(log, (std::vector<std::string>{"AddOther"}));
    log.clear();
    signal.Dispatch();
    // The late screen added by the first dispatch runs once here. AddOther has meanwhile appended
    // it again, so a third dispatch would call it twice.
    EXPECT_EQ(log, (std::vector<std::string>{"AddOther", "late.OnPause"}));

    // A listener removes one that comes after it: this dispatch still calls it.
    PauseGamePlaySiganel fresh;
    Editor remover{&fresh, &late, &log};
    fresh.AddListener(&remover, &Editor::RemoveOther);
    fresh.AddListener(&late, &Screen::OnPause);
    log.clear();
    fresh.Dispatch();
    EXPECT_EQ(log, (std::vector<std::string>{"RemoveOther", "late.OnPause"}));
    log.clear();
    fresh.Dispatch();
    EXPECT_EQ(log, (std::vector<std::string>{"RemoveOther"}));

    // A listener that removes itself runs to the end of this dispatch only.
    PauseGamePlaySiganel once;
    Editor self{&once, &late, &log};
    once.AddListener(&self, &Editor::RemoveSelf);
    log.clear();
    once.Dispatch();
    once.Dispatch();
    // One entry from two dispatches: the second finds an empty list.
    EXPECT_EQ(log, (std::vector<std::string>{"RemoveSelf"}));
}

TEST(Signals, ADispatchInsideADispatchRunsTheCurrentList) {
    std::vector<std::string> log;
    PauseGamePlaySiganel signal;
    Screen tail{"tail", &log};
    Reentrant again{&signal, &log};
    signal.AddListener(&again, &Reentrant::Again);
    signal.AddListener(&tail, &Screen::OnPause);
    signal.Dispatch();
    // The outer dispatch logs the first Again, whose nested dispatch runs the full list: Again,
    // now without nesting, then tail. The outer one then goes on to its own tail, which gives four
    // entries.
    EXPECT_EQ(log, (std::vector<std::string>{"Again", "Again", "tail.OnPause", "tail.OnPause"}));
}

TEST(Signals, AFailingListenerEndsTheDispatchAndReachesTheSender) {
    std::vector<std::string> log;
    Screen before{"before", &log}, after{"after", &log};
    Throwing thrower;
    RefreshCoinSignal signal;
    signal.AddListener(&before, &Screen::OnPause);
    signal.AddListener(&thrower, &Throwing::Fail);
    signal.AddListener(&after, &Screen::OnPause);
    // The exception passes through Dispatch to the caller, so the listeners behind the thrower are
    // not reached.
    EXPECT_THROW(signal.Dispatch(), std::runtime_error);
    EXPECT_EQ(log, (std::vector<std::string>{"before.OnPause"}));
    // The signal stays usable after the throw: with the thrower removed, the other two run in
    // their old order.
    signal.RemoveListener(&thrower, &Throwing::Fail);
    log.clear();
    signal.Dispatch();
    EXPECT_EQ(log, (std::vector<std::string>{"before.OnPause", "after.OnPause"}));
}

TEST(Signals, AListenerWhoseObjectIsGoneIsSkipped) {
    std::vector<std::string> log;
    RefreshCoinSignal signal;
    Screen kept{"kept", &log};
    // The number is never read. What counts is whether this pointer still has an owner, as the
    // listener is given it as a sign of life for the screen.
    auto lifetime = std::make_shared<int>(0);
    {
        auto screen = std::make_unique<Screen>(Screen{"gone", &log});
        signal.AddListener(Listener<>(screen.get(), &Screen::OnPause, lifetime));
        signal.AddListener(&kept, &Screen::OnPause);
        signal.Dispatch();
        // Has to happen before the closing brace destroys the screen. The later dispatch then
        // skips the entry instead of calling through a pointer to a dead object.
        lifetime.reset();   // the screen's owner ends its life
    }
    signal.Dispatch();
    EXPECT_EQ(log, (std::vector<std::string>{"gone.OnPause", "kept.OnPause", "kept.OnPause"}));
}

TEST(Signals, ByHashOnlySignalsWithoutArgumentsTakeListeners) {
    std::vector<std::string> log;
    Screen a{"a", &log};
    SignalHub hub;
    // Looking up a name does not create the signal; it is found once Get has made it.
    EXPECT_EQ(hub.GetSignalByHash("RefreshCoinSignal"), nullptr) << "never requested";
    auto& coins = hub.Get<RefreshCoinSignal>();
    auto& notes = hub.Get<AddNewNoteSignal>();
    EXPECT_EQ(hub.GetSignalByHash("RefreshCoinSignal"), &coins);
    EXPECT_EQ(hub.GetSignalByHash("AddNewNoteSignal"), &notes);
    EXPECT_EQ(hub.GetSignalByHash("refreshcoinsignal"), nullptr) << "case-sensitive";

    // This call and the next are ignored without an exception: the first signal passes an argument
    // that a plain listener cannot take, the second name is unknown to the hub.
    hub.AddListenerToHash("AddNewNoteSignal", Listener<>(&a, &Screen::OnPause));   // has an argument
    hub.AddListenerToHash("NoSuchSignal", Listener<>(&a, &Screen::OnPause));
    hub.AddListenerToHash("RefreshCoinSignal", Listener<>(&a, &Screen::OnPause));
    notes.Dispatch(nullptr);
    coins.Dispatch();
    EXPECT_EQ(log, (std::vector<std::string>{"a.OnPause"}));
    hub.RemoveListenerFromHash("RefreshCoinSignal", Listener<>(&a, &Screen::OnPause));
    coins.Dispatch();
    // The log was not cleared, so a size still at 1 means that the dispatch after the removal
    // added nothing.
    EXPECT_EQ(log.size(), 1u);
}

}  // namespace
