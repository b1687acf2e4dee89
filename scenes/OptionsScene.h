#pragma once
// The options screen's layout (menus/OptionsMediator.h), in two places:
//
//   BuildOptionsPanel     the screen under `parent`, drawn from sorting order `order` up; the
//                         caller sets where Back and Calibrate lead
//   RegisterOptionsScene  "OptionsScene": the panel on the menu background; Back returns to
//                         the mode select screen, Calibrate opens "CalibrationScene"
//   BuildCalibrationScreen  the calibration (menus/CalibrationMediator.h) as a screen of its
//                         own; "CalibrationScene" is it with Back leading to the options
namespace engine {
class Engine;
class Transform;
}  // namespace engine

#include "state/SceneNames.h"

namespace menus {
class OptionsMediator;
class CalibrationMediator;
}  // namespace menus


namespace scenes {

menus::OptionsMediator& BuildOptionsPanel(engine::Engine& engine, engine::Transform* parent, int order);
void RegisterOptionsScene(engine::Engine& engine);
menus::CalibrationMediator& BuildCalibrationScreen(engine::Engine& engine);

}  // namespace scenes
