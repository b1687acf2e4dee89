#pragma once
// What follows the stop of a play (after the play controller has stopped the spawner and the
// music): the best score, the level log, and the hand-off to the result overlays or, between
// the songs of a story week, to the next song behind an interstitial.
//
//   RecordEndOfPlay    the song's best score (kept only when beaten), the play time, the level
//                      log to the telemetry client
//   HandOffEndOfPlay   lost: the lose overlay; freeplay or trial won: the win overlay with the
//                      score; story won: the week score grows and the next song loads behind a
//                      "story_win" interstitial, or after the week's last song the week best
//                      score is kept and the win overlay opens with 0
//   EndOfPlay          both, the hand-off only on a play screen that has its result overlays
//                      (the command line's single play has none and ends at the record)
//
// Won or lost is the health bar's value alone: above 0 is a win, whatever ended the play.
class PlaySceneMediator;

void RecordEndOfPlay(PlaySceneMediator& play);
void HandOffEndOfPlay(PlaySceneMediator& play);
void EndOfPlay(PlaySceneMediator& play);
