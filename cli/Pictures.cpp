#include "Pictures.h"

#include "PngIO.h"

TDecodedPicture ReadPicture(TInputFile& In) {
  const auto start = In.PeekStart(8);
  if (IsPngSignature(start.data(), start.size())) return ReadPng(In);
  if (start.size() >= 2 && start[0] == 'B' && start[1] == 'M') return ReadBitmap(In);
  if (start.empty()) throw EReadError(In.Name(), "empty file, not a picture");
  throw EReadError(In.Name(), "not a bitmap or PNG file");
}
