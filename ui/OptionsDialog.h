// The Options dialog: how the window prepares a picture and writes its
// panel data, with the command line that does the same.
#pragma once

#include <functional>
#include <string>

#include "Choices.h"

#include <QRect>

class QWidget;

// Shows the dialog over Parent, modal, until it is closed. Every change is
// made to Choices and reported to Changed at once, so that the window
// shows it while the dialog is open; Command gives the command line to
// show for the choices as they are. "Defaults" brings back the designed
// conversion. The dialog is placed where it covers least of Keep (screen
// coordinates; the preview), so that the changes can be seen.
void ShowOptionsDialog(QWidget* Parent, TWindowChoices& Choices,
                       const std::function<void()>& Changed,
                       const std::function<std::string()>& Command, const QRect& Keep = {});
