// The Convert command without its window: one pass over the panel area of a
// source picture that paints the dot preview and builds the panel data text,
// then the text saved to the target. The window and the command-line
// converter both call these, so both give the same bytes.
#pragma once

#include "Preview.h"
#include "panel/PanelData.h"
#include "vcl/Graphics.h"

// Reads the top-left PanelWidth x PanelHeight pixels of Source in scan
// order, paints each quantised pixel as a dot into Preview (none when it is
// null), packs them into the panel's bytes as every face does, and writes
// Text from those bytes. Positions outside a smaller source read as
// clInvalid and are encoded like any other colour.
void ConvertPicture(TCanvas* Source, TCanvas* Preview, PanelText& Text);

// Writes the whole text to Target, replacing it only once every byte is
// written. An empty name writes nothing. A target that cannot be created or
// fully written raises Exception naming it and the system's reason.
void SavePanelText(const String& Target, const PanelText& Text);

// The whole command: ConvertPicture, then SavePanelText.
void ConvertToFile(TCanvas* Source, TCanvas* Preview, const String& Target);
