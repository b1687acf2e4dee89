#pragma once
namespace menus {

// What follows the end of a play. The play controller records the end (best scores, the level
// log) and announces it (PlaySceneMediator::onEnded, onUnplayable); these listeners, wired by
// the play screen's layout, decide what comes next:
//
//   FollowPlayEnd        with the result overlays: a replay watched shows its result as a
//                        play that pays nothing; a player's own song opens the win or lose
//                        overlay as a play that pays nothing (SumupMediator::paysNothing); a catalogue song lost opens the lose overlay; freeplay or trial
//                        won opens the win overlay with the score; story won grows the week
//                        score and loads the next song behind a "story_win" interstitial, or
//                        after the week's last song keeps the week's best score and opens the
//                        win overlay with 0 and the week's figures
//   LeaveWhenUnplayable  a play that cannot start goes back, once its reason has been on screen
//                        for PlaySceneMediator::kNoticeSeconds, to the screen it came from
//   PreviousScreen       that screen: the story week screen, the freeplay list, or the mode
//                        select screen for the tutorial
//
// Won or lost is the health bar's value alone: above 0 is a win, whatever ended the play.
}  // namespace menus

namespace gameplay {
class PlaySceneMediator;
}  // namespace gameplay
namespace menus {

class SumupMediator;

void FollowPlayEnd(gameplay::PlaySceneMediator& play, SumupMediator& sumup);
void LeaveWhenUnplayable(gameplay::PlaySceneMediator& play);
const char* PreviousScreen();

}  // namespace menus
