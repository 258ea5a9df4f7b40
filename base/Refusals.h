// Every sentence with which panelconv refuses an input or a command, in one
// table: the readers, the panel data reader, the placement options and the
// command line all word their refusals here, so that one refusal reads the
// same wherever it is given, and a face that shows them (the window, the
// command line, the page) has them all in one place.
//
// A sentence's "{}" are filled in order with the values given to
// Sentence<Refusal::Name>(...): text as it is, numbers in decimal. The
// number of values is checked when the call is compiled. Header only, so
// that every layer, the panel's pure computation too, words its refusals
// here without linking anything.
#pragma once

#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>

#include "System.h"

// No enumerator sets its own value, so each one's number is its place counted from 0, and
// SentenceOf uses that number directly as an index into RefusalTable. A new refusal therefore
// needs its enumerator and its row at the same place in both lists. Adding one in the middle
// renumbers all that follow, so a number stands for a refusal within one build only.
enum class Refusal : unsigned short {
  // ---- Any picture ----
  EmptyFilePicture,
  NotAFormat,
  // Holes are told apart only by position. The sentence wants the height first and the limit
  // second: 5000 and 4000 give "height 5000 is beyond 4000 pixels". Swapped values would still
  // compile and read wrongly.
  HeightBeyondSide,
  WidthNotPositive,
  HeightZero,
  WidthBeyondSide,
  // The unit stands in the sentence and Piece converts nothing, so a limit held in bytes has to be
  // divided by 1048576 before it is passed: 268435456 bytes go in as 256.
  MoreThanDecodedBytes,
  TooManyFrames,
  AnimationTooLarge,
  // Takes five values: frames, width, height, the megapixels they come to and the limit. For
  // example, 500 frames of 2000 x 1000 pixels are 500 x 2 = 1000 megapixels.
  AnimationTooLong,
  // The first value follows "from a", so it has to be a noun without its article; "pipe" and
  // "character device", which the platform's Describe sets, both fit.
  StreamedAnimationTooLarge,
  PaletteIndexOutside,
  OutOfMemory,

  // ---- Colour profiles ----
  ProfileUnreadable,
  // The value stands in brackets after a full statement, so it should be a clause about the
  // profile. Rows such as PngIccpNotDeflate and JpegIccPiecesDisagree, which begin with "its", are
  // worded to fit there.
  ProfileUnreadableBecause,
  ProfileTooLarge,
  ProfileOfSizeTooLarge,
  // The second value ends the sentence after a colon. LcmsNoReason, LcmsMissingFunction and
  // LcmsTooOld are clauses that fit that place, so changing this ending means rereading those
  // three.
  ProfileNeedsLcms,
  LcmsNoReason,
  LcmsMissingFunction,
  // The dots are part of the sentence, so each version goes in as two separate numbers, the one
  // found before the one needed.
  LcmsTooOld,
  ProfileTooMuchMemory,
  ProfileDeviceLink,
  ProfileAbstract,
  ProfileNamedColour,
  ProfileCmykForNonCmyk,
  ProfileRgbForCmyk,
  ProfileGreyForCmyk,
  ProfileGreyForColours,
  // Its value is a phrase, not a bare name. ProfileSpaceColours and ProfileUnknownSpace word such
  // phrases: "Lab" makes "Lab colours" from the first, and this row then reads "is for Lab
  // colours; only RGB, grey and CMYK profiles are supported".
  ProfileForOtherSpace,
  ProfileUnknownSpace,
  ProfileSpaceColours,
  GamaChrmNotConvertible,

  // ---- Bitmaps ----
  BmpHuffman,
  BmpRle24,
  BmpJpeg,
  BmpPng,
  BmpCmyk,
  BmpUnknownCompression,
  BmpPlanes,
  BmpBitsPerPixel,
  BmpRle8Bits,
  BmpRle4Bits,
  BmpMaskBits,
  BmpRleTopDown,
  // The value opens the sentence, so it names the part in lower case and without an article, as
  // the fixed row BmpFileHeaderCutShort does with "file header cut short".
  BmpPartCutShort,
  BmpEmptyFile,
  BmpNoSignature,
  BmpFileHeaderCutShort,
  BmpUnknownHeaderSize,
  BmpProfileTooShort,
  BmpProfileCutShort,
  BmpPixelsBeforeStart,
  BmpOffsetInHeaders,
  BmpProfileInHeadersFromStream,
  BmpProfileInPixelsFromStream,
  // This row and the two after it take the mask's name and then its value. Piece writes integers
  // in decimal, so a mask meant to be shown in hexadecimal has to be passed as text.
  BmpMaskTooWide,
  BmpMaskNotOneRun,
  BmpMaskOverlaps,
  BmpPaletteDoesNotFit,
  BmpPixelsCutShort,
  BmpPixelsCutShortCounted,
  BmpFileShrank,
  // Differs from BmpPixelsCutShortCounted only in naming where the bytes came from: with "file" as
  // its third value, both rows give the same words.
  BmpPixelsCutShortIn,
  BmpRleCutShort,
  BmpRleBeyondLastRow,
  // The first value names what ran over the edge and the second the row it happened in.
  // BmpRleBeyondLastRow has no row to name and takes the first value only.
  BmpRleBeyondRowEnd,
  BmpRleMoveLeaves,
  BmpNotAFile,

  // ---- PNG ----
  PngCutShort,
  PngCutShortForSize,
  PngPaletteMissing,
  PngRowLayout,
  PngIccpNoName,
  PngIccpNotDeflate,
  PngProfileDataCutShort,
  PngProfileDataDamaged,
  PngExtraImageData,

  // ---- JPEG ----
  JpegCutShort,
  JpegCutShortBeforeScan,
  JpegCutShortForSize,
  JpegTooManyScans,
  JpegTooManyPasses,
  JpegDecodedWithCoefficients,
  // Begins with a capital, unlike most rows, because these are the words of libjpeg's own message
  // for a bad marker length.
  JpegBogusMarkerLength,
  JpegUnknownComponents,
  JpegFirstScanNotDc,
  JpegUnexpectedOutput,
  // This row and the next three say "it" or "its" without naming the profile, so they make sense
  // only inside a sentence that has named it, such as ProfileUnreadableBecause.
  JpegIccPieceNumbered,
  JpegIccPiecesDisagree,
  JpegIccPieceTwice,
  JpegIccPieceMissing,

  // ---- GIF ----
  GifCutShort,
  GifCutShortForFrame,
  GifEndsAfterFrames,
  GifFrameWithoutColours,
  GifWithoutFrame,
  GifCorruptImage,
  GifImageEndsEarly,
  GifUnknownBlock,
  // Has no hole, yet gives the same words as NotAFormat filled with "GIF". A change to one should
  // be carried over to the other to keep them alike.
  GifNotAFile,
  GifCodesTooWide,
  GifError,

  // ---- WebP ----
  WebpCutShort,
  WebpRiffSize,
  WebpCutShortHolds,
  WebpChunkHeaderPastRiff,
  WebpChunkPastRiff,
  WebpWithoutImage,
  WebpFirstChunk,
  WebpVp8xSize,
  WebpIccpEmpty,
  WebpAnmfSize,
  WebpFirstFrameOutside,
  WebpAnimatedWithoutFrame,
  WebpImageCutShort,
  WebpCorruptImage,
  WebpUnsupportedFeature,
  WebpDecodingFailed,
  WebpWrongLibrary,
  // The size of the image data comes first and the size of the frame second, four numbers in all.
  WebpFrameSizeDiffers,
  WebpAnimationUnreadable,
  WebpCorruptFrame,
  WebpChunksUnreadable,
  StreamTooLong,
  DataAtLineColumn,
  DataAtOffset,
  TextEndsEarly,
  ExpectedFound,
  ExpectedHexDigit,
  TextAfterLastLine,
  BinaryEndsEarly,
  BinaryGoesOn,
  FileEndsEarly,
  NumberLeadingZero,
  NumberAbove,
  NumberBelow,
  ExpectedDecimalDigit,
  ExpectedArrayName,
  // Has one hole for everything after "the name", while SourceNameProblem has separate holes for
  // the name and for what is wrong with it.
  ArrayNameProblem,
  CommentLineEnd,
  ExpectedEscape,
  EscapeNotNeeded,
  ExpectedEscapeOf,
  CommentTextTooLong,
  TextAfterSource,
  NotPanelData,
  // The same as NotPanelData without the actual size, for input known only to be longer than the
  // size expected.
  NotPanelDataLonger,
  // From here to NameSharedMacro the rows are predicates without a subject, to be put after a
  // name. NameStartsWithDigit given to NameOptionProblem with the name 1abc reads "--name 1abc
  // starts with a digit". A row added to this group should begin with a verb too.
  NameEmpty,
  NameTooLong,
  NameHolds,
  NameStartsWithDigit,
  NameStartsWithUnderscore,
  NameHoldsDoubleUnderscore,
  // Takes the name as its value to show the clash: logo_ gives "logo__width", where the name's
  // last underscore meets the one before "width".
  NameEndsWithUnderscore,
  NameKeyword,
  NameStdint,
  NameNamespace,
  NameMain,
  NameHostMacro,
  // Both holes stand for the same stem, but a hole uses up one value, so the stem has to be passed
  // twice.
  NameMacroStem,
  NameSharedMacro,
  // Like the name problems, this lacks its subject; AlignProblem supplies it. With 12 and a limit
  // of 64 the two give "the alignment 12 is no power of two from 1 to 64".
  AlignNotPowerOfTwo,
  AlignProblem,
  StaticHasNoHeader,
  ExpectedNameAttribute,
  SourceFarNeeded,
  SourceFarNotNeeded,
  SourceNameProblem,
  CommentTooLong,
  AnimationFrameCount,
  StillFrameCount,
  CropNegative,
  CropOutside,
  BackgroundNot24Bit,
  NotAColour,
  NotACropOffset,
  NotAPlacement,
  NotALevelMode,
  OptionNeedsValue,
  OptionTakesNoValue,
  OptionTwice,
  // Has no words of its own: it only joins two values with a space, so the second has to read on
  // from the first.
  OptionValueRefused,
  OptionsExclude,
  UnknownOption,
  OptionTakes,
  OptionTakesCount,
  EmptyName,
  NameOptionProblem,
  OnlyWithFormatC,
  StaticWithHeader,
  IdentifierClash,
  RleBadStart,
  RleBadRow,
  RleGoesOn,
  CompressNotText,
  CompressWithGrid,
  // Another wrapper: frame 2 and RleBadRow for row 5 give "the compressed data of frame 2:
  // compressed panel data cut short or malformed in row 5".
  CompressedFrameBad,
  CompressedFrameNotAsWritten,
  OnlyWithFrames,
  NoSource,
  MoreThanOneTarget,
  BothToStandardOutput,
  PreviewNotPng,
  SameFile,
  // The comma after the first hole closes a clause that the first value has to open. SameFile is
  // the form for a plain name, and FrameSameFile leaves the subject out altogether.
  SameFileInBatch,
  FrameSameFile,
  PreviewInBatch,
  NameInBatch,
  StdinInBatch,
  BothWrite,
  BothWriteCaseOnly,
  OutputsCaseOnly,
  HeaderToStandardOutput,
  HeaderToStream,
  FramesCToStream,
  FramesFilesToStream,
  StaleFrameFiles,
  // Takes five values, the last of them completing the advice "name TARGET ...", so it has to be a
  // phrase that tells the user how to name it.
  FramesOfOtherFormat,
  NotForDecode,
  // Piece has no overload for floating-point numbers, so a fractional figure has to be turned into
  // text by the caller, who thereby also settles how many decimals are shown. The same holds for
  // VisibleErrorAbove.
  ViewingOutsideEyeModel,
  ErrorMapNotPng,
  ErrorMapInBatch,
  VisibleErrorAbove,
  FormatNotForDecode,
  DecodeTakesOne,
  DecodeNeedsOutput,
  DecodedPictureFormat,
  SameAsTheSource,
  HeaderIsTheTarget,

  // Not a refusal but the number of them, which is right only while it stays last. It has no row:
  // SentenceOf(Refusal::Count) would index one past the end of the table.
  Count
};

/// A sentence and the refusal it words.
struct RefusalRow {
  // Lookups go by position and do not read this field. It is there so that InEnumOrder can compare
  // each row with the place it stands in.
  Refusal refusal;
  // Views a string literal, which lives as long as the program, so a view handed out by SentenceOf
  // does not go stale.
  std::string_view sentence;
};

// The one table, in the order of the enum.
inline constexpr RefusalRow RefusalTable[] = {
    // ---- Any picture ----
    {Refusal::EmptyFilePicture, "empty file, not a picture"},
    {Refusal::NotAFormat, "not a {} file"},
    {Refusal::HeightBeyondSide, "height {} is beyond {} pixels"},
    {Refusal::WidthNotPositive, "width {} is not positive"},
    {Refusal::HeightZero, "height is zero"},
    {Refusal::WidthBeyondSide, "width {} is beyond {} pixels"},
    {Refusal::MoreThanDecodedBytes, "{} x {} pixels is more than {} MiB decoded"},
    {Refusal::TooManyFrames, "an animation of more than {} frames"},
    {Refusal::AnimationTooLarge,
     "an animation on a canvas of {} x {} pixels takes {} MiB decoded at once, more than {} MiB"},
    {Refusal::AnimationTooLong,
     "{} frames on a canvas of {} x {} pixels are {} megapixels to composite, more than the {} "
     "accepted"},
    {Refusal::StreamedAnimationTooLarge,
     "an animation from a {} is held whole to count its frames, and this one is more than {} MiB: "
     "give it as a file"},
    {Refusal::PaletteIndexOutside, "palette index {} is outside the palette of {} colours"},
    {Refusal::OutOfMemory, "out of memory"},

    // ---- Colour profiles ----
    {Refusal::ProfileUnreadable, "the embedded colour profile is not readable"},
    {Refusal::ProfileUnreadableBecause, "the embedded colour profile is not readable ({})"},
    {Refusal::ProfileTooLarge, "the embedded colour profile is larger than the {} MiB accepted"},
    {Refusal::ProfileOfSizeTooLarge,
     "the embedded colour profile of {} bytes is larger than the {} MiB accepted"},
    {Refusal::ProfileNeedsLcms,
     "converting its colours to sRGB needs LittleCMS ({}), which could not be loaded: {}"},
    {Refusal::LcmsNoReason, "the system gave no reason"},
    {Refusal::LcmsMissingFunction, "it has no {}"},
    {Refusal::LcmsTooOld, "it is LittleCMS {}.{}, older than the {}.{} this program needs"},
    {Refusal::ProfileTooMuchMemory,
     "the embedded colour profile is not readable (it would take more than {} MiB to apply)"},
    {Refusal::ProfileDeviceLink,
     "the embedded colour profile is a device link, which describes no picture's colours"},
    {Refusal::ProfileAbstract,
     "the embedded colour profile is an abstract profile, which describes no picture's colours"},
    {Refusal::ProfileNamedColour,
     "the embedded colour profile is a named-colour profile, which describes no picture's "
     "colours"},
    {Refusal::ProfileCmykForNonCmyk,
     "the embedded colour profile is for CMYK colours, but the picture is not CMYK"},
    {Refusal::ProfileRgbForCmyk,
     "the embedded colour profile is for RGB colours, but the picture is CMYK"},
    {Refusal::ProfileGreyForCmyk, "the embedded colour profile is for grey, but the picture is CMYK"},
    {Refusal::ProfileGreyForColours,
     "the embedded colour profile is for grey, but the picture has colours"},
    {Refusal::ProfileForOtherSpace,
     "the embedded colour profile is for {}; only RGB, grey and CMYK profiles are supported"},
    {Refusal::ProfileUnknownSpace, "an unknown colour space ({})"},
    {Refusal::ProfileSpaceColours, "{} colours"},
    {Refusal::GamaChrmNotConvertible,
     "its gAMA and cHRM chunks describe no colours LittleCMS can convert"},

    // ---- Bitmaps ----
    {Refusal::BmpHuffman, "Huffman-compressed bitmaps are not supported"},
    {Refusal::BmpRle24, "RLE24-compressed bitmaps are not supported"},
    {Refusal::BmpJpeg, "bitmaps holding a JPEG picture are not supported"},
    {Refusal::BmpPng, "bitmaps holding a PNG picture are not supported"},
    {Refusal::BmpCmyk, "CMYK bitmaps are not supported"},
    {Refusal::BmpUnknownCompression, "unknown compression {}"},
    {Refusal::BmpPlanes, "{} planes, not 1"},
    {Refusal::BmpBitsPerPixel, "{} bits per pixel are not supported"},
    {Refusal::BmpRle8Bits, "RLE8 needs 8 bits per pixel, not {}"},
    {Refusal::BmpRle4Bits, "RLE4 needs 4 bits per pixel, not {}"},
    {Refusal::BmpMaskBits, "bit masks need 16 or 32 bits per pixel, not {}"},
    {Refusal::BmpRleTopDown, "an RLE-compressed bitmap cannot be top-down"},
    {Refusal::BmpPartCutShort, "{} cut short"},
    {Refusal::BmpEmptyFile, "empty file, not a bitmap"},
    {Refusal::BmpNoSignature, "not a bitmap file (it does not begin with \"BM\")"},
    {Refusal::BmpFileHeaderCutShort, "file header cut short"},
    {Refusal::BmpUnknownHeaderSize, "unknown header size {}"},
    {Refusal::BmpProfileTooShort,
     "the embedded colour profile is not readable (it is {} bytes, too short for one)"},
    {Refusal::BmpProfileCutShort, "colour profile cut short"},
    {Refusal::BmpPixelsBeforeStart, "pixel data cut short: the {} ends before it begins"},
    {Refusal::BmpOffsetInHeaders, "the pixel data offset {} points into the headers"},
    {Refusal::BmpProfileInHeadersFromStream,
     "a colour profile inside the headers cannot be read from a {}"},
    {Refusal::BmpProfileInPixelsFromStream,
     "a colour profile inside the pixel data cannot be read from a {}"},
    {Refusal::BmpMaskTooWide, "{} mask {} is wider than a pixel"},
    {Refusal::BmpMaskNotOneRun, "{} mask {} is not one run of bits"},
    {Refusal::BmpMaskOverlaps, "{} mask {} overlaps another"},
    {Refusal::BmpPaletteDoesNotFit, "a palette of {} colours does not fit before the pixel data"},
    {Refusal::BmpPixelsCutShort, "pixel data cut short"},
    {Refusal::BmpPixelsCutShortCounted, "pixel data cut short: {} bytes needed, {} in the file"},
    {Refusal::BmpFileShrank, "pixel data cut short: the file shrank while it was read"},
    {Refusal::BmpPixelsCutShortIn, "pixel data cut short: {} bytes needed, {} in the {}"},
    {Refusal::BmpRleCutShort, "RLE data cut short before its end-of-picture mark"},
    {Refusal::BmpRleBeyondLastRow, "{} beyond the last row"},
    {Refusal::BmpRleBeyondRowEnd, "{} beyond the end of row {}"},
    {Refusal::BmpRleMoveLeaves, "an RLE move leaves the picture"},
    {Refusal::BmpNotAFile, "it is a {}, not a bitmap file"},

    // ---- PNG ----
    {Refusal::PngCutShort, "PNG data cut short"},
    {Refusal::PngCutShortForSize, "PNG data cut short: too short for its stated size"},
    {Refusal::PngPaletteMissing, "a palette picture without a palette"},
    {Refusal::PngRowLayout, "unexpected row layout"},
    {Refusal::PngIccpNoName, "its iCCP chunk has no name"},
    {Refusal::PngIccpNotDeflate, "its iCCP chunk is not deflate-compressed"},
    {Refusal::PngProfileDataCutShort, "its compressed data is cut short"},
    {Refusal::PngProfileDataDamaged, "its compressed data is damaged"},
    {Refusal::PngExtraImageData,
     "image data goes on past the last row, further than the {} MiB decoded accepted"},

    // ---- JPEG ----
    {Refusal::JpegCutShort, "JPEG data cut short"},
    {Refusal::JpegCutShortBeforeScan, "JPEG data cut short: the file ends before its first scan"},
    {Refusal::JpegCutShortForSize, "JPEG data cut short: too short for its stated size"},
    {Refusal::JpegTooManyScans, "more than {} scans in a progressive JPEG"},
    {Refusal::JpegTooManyPasses,
     "its scans go over every block more than {} times, more than any progression needs"},
    {Refusal::JpegDecodedWithCoefficients,
     "{} x {} pixels decoded and the {} MiB of coefficients its scans are gathered in are "
     "more than {} MiB"},
    {Refusal::JpegBogusMarkerLength, "Bogus marker length"},
    {Refusal::JpegUnknownComponents, "a JPEG of {} colour components in no colour space known"},
    {Refusal::JpegFirstScanNotDc,
     "Inconsistent progression sequence: the first scan is not a DC scan"},
    {Refusal::JpegUnexpectedOutput, "unexpected JPEG output"},
    {Refusal::JpegIccPieceNumbered, "a piece of it numbered {} of {}"},
    {Refusal::JpegIccPiecesDisagree, "its pieces disagree on how many there are"},
    {Refusal::JpegIccPieceTwice, "its piece {} of {} comes twice"},
    {Refusal::JpegIccPieceMissing, "its piece {} of {} is missing"},

    // ---- GIF ----
    {Refusal::GifCutShort, "GIF data cut short"},
    {Refusal::GifCutShortForFrame, "GIF data cut short: too short for its frame's size"},
    {Refusal::GifEndsAfterFrames, "GIF data ends after {} of its {} frames"},
    {Refusal::GifFrameWithoutColours, "a GIF frame without a colour table"},
    {Refusal::GifWithoutFrame, "a GIF without a frame"},
    {Refusal::GifCorruptImage, "corrupt GIF image data"},
    {Refusal::GifImageEndsEarly, "GIF image data ends before the frame's last pixel"},
    {Refusal::GifUnknownBlock, "corrupt GIF: a block of no known kind"},
    {Refusal::GifNotAFile, "not a GIF file"},
    {Refusal::GifCodesTooWide, "corrupt GIF image data: codes of more than 8 bits a pixel"},
    {Refusal::GifError, "GIF error {}"},

    // ---- WebP ----
    {Refusal::WebpCutShort, "WebP data cut short"},
    {Refusal::WebpRiffSize, "corrupt WebP: a RIFF size of {} bytes"},
    {Refusal::WebpCutShortHolds,
     "WebP data cut short: the file holds {} of the {} bytes its RIFF header states"},
    {Refusal::WebpChunkHeaderPastRiff, "corrupt WebP: a chunk header runs past the RIFF data"},
    {Refusal::WebpChunkPastRiff, "corrupt WebP: the {} chunk runs past the RIFF data"},
    {Refusal::WebpWithoutImage, "a WebP without image data"},
    {Refusal::WebpFirstChunk, "corrupt WebP: its first chunk is {}, not VP8, VP8L or VP8X"},
    {Refusal::WebpVp8xSize, "corrupt WebP: a VP8X chunk of {} bytes"},
    {Refusal::WebpIccpEmpty, "the embedded colour profile is not readable (its ICCP chunk is empty)"},
    {Refusal::WebpAnmfSize, "corrupt WebP: an ANMF chunk of {} bytes"},
    {Refusal::WebpFirstFrameOutside, "corrupt WebP: its first frame lies outside the canvas"},
    {Refusal::WebpAnimatedWithoutFrame, "an animated WebP without a frame"},
    {Refusal::WebpImageCutShort, "WebP image data cut short"},
    {Refusal::WebpCorruptImage, "corrupt WebP image data"},
    {Refusal::WebpUnsupportedFeature, "a WebP feature libwebp does not support"},
    {Refusal::WebpDecodingFailed, "WebP decoding failed (status {})"},
    {Refusal::WebpWrongLibrary, "libwebp is not the one built against"},
    {Refusal::WebpFrameSizeDiffers, "corrupt WebP: image data of {} x {} pixels in a frame of {} x {}"},
    {Refusal::WebpAnimationUnreadable, "corrupt WebP: its animation cannot be read"},
    {Refusal::WebpCorruptFrame, "corrupt WebP image data in frame {}"},
    {Refusal::WebpChunksUnreadable, "corrupt WebP: its chunks cannot be read"},
    {Refusal::StreamTooLong, "more than {} GiB from a {}"},
    {Refusal::DataAtLineColumn, "line {}, column {}: {}"},
    {Refusal::DataAtOffset, "byte offset {}: {}"},
    {Refusal::TextEndsEarly, "the text ends early"},
    {Refusal::ExpectedFound, "expected {}, found {}"},
    {Refusal::ExpectedHexDigit, "expected a digit 0-9 or A-F, found {}"},
    {Refusal::TextAfterLastLine, "text after the last line"},
    {Refusal::BinaryEndsEarly, "binary panel data ends early (it is {} bytes)"},
    {Refusal::BinaryGoesOn, "binary panel data goes on past its {} bytes"},
    {Refusal::FileEndsEarly, "the file ends early"},
    {Refusal::NumberLeadingZero, "{} written with a leading zero"},
    {Refusal::NumberAbove, "{} above {}"},
    {Refusal::NumberBelow, "{} below {}"},
    {Refusal::ExpectedDecimalDigit, "expected a digit 0-9, found {}"},
    {Refusal::ExpectedArrayName, "expected the array's name, found {}"},
    {Refusal::ArrayNameProblem, "the name {}"},
    {Refusal::CommentLineEnd, "expected the comment's line to end with \"{}\""},
    {Refusal::ExpectedEscape, "expected \\x and two digits 0-9 or A-F"},
    {Refusal::EscapeNotNeeded, "{} stands for {}, which is written as itself here"},
    {Refusal::ExpectedEscapeOf, "expected {} in place of {}"},
    {Refusal::CommentTextTooLong, "more than {} bytes of text in the comment's line"},
    {Refusal::TextAfterSource, "text after the end of the source"},
    {Refusal::NotPanelData, "not panel data: a text starts with \"0x\", a C source with \"/*\", and binary data is exactly {} bytes, where this is {}"},
    {Refusal::NotPanelDataLonger, "not panel data: a text starts with \"0x\", a C source with \"/*\", and binary data is exactly {} bytes, where this is longer"},
    {Refusal::NameEmpty, "is empty"},
    {Refusal::NameTooLong, "is longer than {} characters"},
    {Refusal::NameHolds, "holds {}; only letters, digits and '_' can make a name"},
    {Refusal::NameStartsWithDigit, "starts with a digit"},
    {Refusal::NameStartsWithUnderscore, "starts with '_', which C reserves at file scope and C++ in the global namespace"},
    {Refusal::NameHoldsDoubleUnderscore, "holds \"__\", which C++ reserves"},
    {Refusal::NameEndsWithUnderscore, "ends with '_', so that {}_width would hold \"__\", which C++ reserves"},
    {Refusal::NameKeyword, "is a C or C++ keyword"},
    {Refusal::NameStdint, "is reserved by <stdint.h>"},
    {Refusal::NameNamespace, "is a namespace C++ reserves"},
    {Refusal::NameMain, "is the program's main function"},
    {Refusal::NameHostMacro, "is a macro GCC and Clang predefine outside strict standard modes"},
    {Refusal::NameMacroStem, "would make {}_WIDTH or {}_ATTRIBUTE, macros <stdint.h> or panelconv define"},
    {Refusal::NameSharedMacro, "is a macro the C sources define"},
    {Refusal::AlignNotPowerOfTwo, "is no power of two from 1 to {}"},
    {Refusal::AlignProblem, "the alignment {} {}"},
    {Refusal::StaticHasNoHeader, "a static C source is included whole, and has no header"},
    {Refusal::ExpectedNameAttribute, "expected the array's macros, from #define NAME_DEFAULT_SPACE on"},
    {Refusal::SourceFarNeeded, "16-bit pointers for frames past 64 KiB"},
    {Refusal::SourceFarNotNeeded, "__memx pointers for frames that 16-bit pointers reach"},
    {Refusal::SourceNameProblem, "the name {} {}"},
    {Refusal::CommentTooLong, "a C source's comment takes at most {} bytes of source name and of options"},
    {Refusal::AnimationFrameCount, "an animation has 1 to {} frames"},
    {Refusal::StillFrameCount, "a still picture has one frame"},
    {Refusal::CropNegative, "the crop offset {},{} is negative: it starts at 0,0"},
    {Refusal::CropOutside,
     "the crop offset {},{} lies outside the picture, which is {} x {} pixels: nothing of it "
     "would be on the panel"},
    {Refusal::BackgroundNot24Bit, "the background {} is not a 24-bit colour"},
    {Refusal::NotAColour, "\"{}\" is not a colour: give #RRGGBB, RRGGBB or one of {}"},
    {Refusal::NotACropOffset, "\"{}\" is not a crop offset: give X,Y, two whole numbers from 0"},
    {Refusal::NotAPlacement, "\"{}\" is not a placement"},
    {Refusal::NotALevelMode, "\"{}\" is not one of {}"},
    {Refusal::OptionNeedsValue, "option {} needs a value"},
    {Refusal::OptionTakesNoValue, "option {} takes no value"},
    {Refusal::OptionTwice, "option {} given more than once"},
    {Refusal::OptionValueRefused, "{} {}"},
    {Refusal::OptionsExclude, "{} and {} exclude each other"},
    {Refusal::UnknownOption, "unknown option {}"},
    {Refusal::OptionTakes, "{} takes {}, not \"{}\""},
    {Refusal::OptionTakesCount, "{} takes a whole number from 1 to {}, not \"{}\""},
    {Refusal::EmptyName, "an empty name given as {}"},
    {Refusal::NameOptionProblem, "--name {} {}"},
    {Refusal::OnlyWithFormatC, "{} applies to --format c only"},
    {Refusal::StaticWithHeader, "--static writes one file to be #included whole, which has no --header"},
    {Refusal::IdentifierClash, "{} and {} would both define {} in their C sources; rename one"},
    {Refusal::RleBadStart, "compressed panel data starts with its method, 1, or 0 and the {} bytes"},
    {Refusal::RleBadRow, "compressed panel data cut short or malformed in row {}"},
    {Refusal::RleGoesOn, "compressed panel data goes on past its last row"},
    {Refusal::CompressNotText, "--compress applies to --format c and binary only"},
    {Refusal::CompressWithGrid,
     "--compress gives every frame its own size, which --frames-layout grid cannot hold; use --frames-layout arrays"},
    {Refusal::CompressedFrameBad, "the compressed data of frame {}: {}"},
    {Refusal::CompressedFrameNotAsWritten,
     "the compressed data of frame {} decodes, but panelconv compresses those bytes otherwise"},
    {Refusal::OnlyWithFrames, "{} applies to --frames only"},
    {Refusal::NoSource, "no SOURCE given"},
    {Refusal::MoreThanOneTarget, "more than one TARGET; use -o DIR for several sources"},
    {Refusal::BothToStandardOutput, "--preview - and {} would both go to standard output"},
    {Refusal::PreviewNotPng, "the preview is written as .png, not {}"},
    {Refusal::SameFile, "{} is the same file as {}"},
    {Refusal::SameFileInBatch, "{}, is the same file as {}"},
    {Refusal::FrameSameFile, "is the same file as {}"},
    {Refusal::PreviewInBatch, "--preview takes a single source, not -o DIR"},
    {Refusal::NameInBatch, "--name names the array of a single source; in a batch each is named after its source"},
    {Refusal::StdinInBatch, "standard input cannot be one of several sources"},
    {Refusal::BothWrite, "{} and {} would both write {}"},
    {Refusal::BothWriteCaseOnly,
     "{} and {} would write {} and {}, names that differ only in case: one file on a FAT card, "
     "WSL's /mnt/c or an SMB share"},
    {Refusal::OutputsCaseOnly,
     "{} and {} differ only in case: one file on a FAT card, WSL's /mnt/c or an SMB share"},
    {Refusal::HeaderToStandardOutput, "--header writes STEM.h beside TARGET, which standard output has not"},
    {Refusal::HeaderToStream, "--header writes STEM.h beside TARGET, which the stream {} has not"},
    {Refusal::FramesCToStream, "--frames writes its C source as a file, which {} is not"},
    {Refusal::FramesFilesToStream, "--frames writes STEM-NNN{} beside TARGET, which {} has not"},
    {Refusal::StaleFrameFiles,
     "left by an earlier animation past the {} frames written now: remove them, or give "
     "--remove-stale-frames"},
    {Refusal::FramesOfOtherFormat,
     "--frames --format {} writes {} files a frame, which {} would name as {}: name TARGET {}"},
    {Refusal::NotForDecode, "{} does not apply to --decode"},
    {Refusal::ViewingOutsideEyeModel, "{} is {} pixels per degree, outside the {} to {} the eye model holds"},
    {Refusal::ErrorMapNotPng, "the error map is written as .png, not {}"},
    {Refusal::ErrorMapInBatch, "--error-map takes a single source, not -o DIR"},
    {Refusal::VisibleErrorAbove, "visible error mean={} is above --max-error {}"},
    {Refusal::FormatNotForDecode, "--format does not apply to --decode, which tells the format by content"},
    {Refusal::DecodeTakesOne, "--decode takes one TEXT"},
    {Refusal::DecodeNeedsOutput, "--decode needs -o PICTURE or --preview PREVIEW.png"},
    {Refusal::DecodedPictureFormat, "the decoded picture is written as {}, not {}"},
    {Refusal::SameAsTheSource, "it is the same file as the source \"{}\""},
    {Refusal::HeaderIsTheTarget, "it is the target itself"},
};

namespace refusal_detail {

// Proves at compile time that row i words the refusal numbered i, which lets SentenceOf index the
// table instead of searching it.
constexpr bool InEnumOrder() {
  // The loop alone would miss a row left out at the end, since all the rows before it would still
  // match. The size is compared first to catch that, and a surplus row as well.
  if (std::size(RefusalTable) != static_cast<std::size_t>(Refusal::Count)) return false;
  for (std::size_t i = 0; i < std::size(RefusalTable); ++i)
    if (RefusalTable[i].refusal != static_cast<Refusal>(i)) return false;
  return true;
}
// Stands in the header, so a mismatch stops the build of every source that includes it, before a
// wrong sentence can be shown.
static_assert(InEnumOrder(), "RefusalTable holds one row for each Refusal, in the enum's order");

// Counts the "{}" pairs from left to right. In "height {} is beyond {} pixels" the first is at 7;
// the search goes on from 9, finds the second at 20, goes on from 22 and finds no more, which
// makes 2. It has to see holes just as Filled does, or the count checked in Sentence would not
// match the holes filled.
constexpr std::size_t Holes(std::string_view sentence) {
  std::size_t holes = 0;
  // Each step skips the two characters of the hole just found; without that, the search would find
  // the same hole for ever. For a hole at the very end, as in "GIF error {}", the search starts at
  // the sentence's length and finds nothing.
  for (std::size_t at = sentence.find("{}"); at != std::string_view::npos;
       at = sentence.find("{}", at + 2))
    ++holes;
  return holes;
}

// The Piece overloads turn each value into a String of its own before filling. Supporting a
// further kind of value means adding an overload here; until then such a value does not compile.
inline String Piece(std::string_view text) { return String(text); }
// A string literal could convert equally well to a string_view or to a String, which would make
// the call ambiguous; this overload is the better match and settles it. The text has to end in a
// zero character.
inline String Piece(const char* text) { return String(text); }
inline String Piece(const String& text) { return text; }
// Takes integers of any width and sign. char and bool are integral types too, but would come out
// as numbers, 'A' as 65 and true as 1, so they are shut out and passing one fails to compile.
// signed char and unsigned char are still accepted, as numbers.
template <std::integral Number>
  requires(!std::same_as<Number, char> && !std::same_as<Number, bool>)
String Piece(Number number) {
  // Plain decimal, without padding or grouping; a negative number keeps its sign, so -3 gives
  // "width -3 is not positive".
  return std::to_string(number);
}

// SENTENCE with its holes filled by PIECES, in order.
inline String Filled(std::string_view sentence, const String* pieces, std::size_t count) {
  String filled;
  // Index of the next value to use, and so also the number of holes filled so far.
  std::size_t next = 0;
  // At the top of each round, everything before "at" has been copied with its holes filled. The
  // loop has no condition because it ends through the return below.
  for (std::size_t at = 0;;) {
    const std::size_t hole = sentence.find("{}", at);
    // Testing next against count here keeps pieces[next] below from reading past the array. With
    // fewer values than holes, the holes left over stay in the text as "{}"; with more, the extra
    // values go unused. Sentence rules out both by its check on the count.
    if (hole == std::string_view::npos || next == count) {
      // When the sentence ends in a hole, "at" equals its length here; substr allows that and
      // gives an empty tail.
      filled.append(sentence.substr(at));
      return filled;
    }
    // The value goes into the result, while the search runs over the sentence only. A "{}" inside
    // a value, say in a file name, is therefore kept as it is and takes no value meant for a later
    // hole.
    filled.append(sentence.substr(at, hole - at)).append(pieces[next++]);
    at = hole + 2;
  }
}

}  // namespace refusal_detail

/// The table's sentence for a refusal, without filling its holes.
constexpr std::string_view SentenceOf(Refusal refusal) {
  // The index is not checked at run time, so the argument has to be a real enumerator below Count.
  // In a constant expression, as in Sentence's check, an index outside the table fails to compile
  // instead.
  return RefusalTable[static_cast<std::size_t>(refusal)].sentence;
}

/// The number of values a refusal's sentence takes.
constexpr std::size_t HolesOf(Refusal refusal) {
  // Usable in constant expressions, which is what lets Sentence compare it with the number of its
  // arguments during compilation.
  return refusal_detail::Holes(SentenceOf(refusal));
}

/// The sentence of R with its values filled in: the words a refusal is
/// given in, everywhere.
template <Refusal R, class... Values>
String Sentence(const Values&... values) {
  // R is a template parameter and not an argument so that its sentence is known here.
  // Sentence<Refusal::WidthBeyondSide>(5000) fails to build, as that row has two holes and one
  // value is given. Only the number is checked, not the order or the meaning of the values.
  static_assert(HolesOf(R) == sizeof...(Values), "a value for each {} of the sentence");
  // Sentences without holes take a branch of their own because an array of no elements, which
  // pieces would be, is not allowed in C++.
  if constexpr (sizeof...(Values) == 0) {
    return String(SentenceOf(R));
  } else {
    // The braces convert the values in the order they were given, so pieces[0] belongs to the
    // first hole. Each element is a String of its own and the array lasts until Filled has
    // returned, so temporaries passed as values are no concern.
    const String pieces[] = {refusal_detail::Piece(values)...};
    // For JpegIccPieceTwice with 2 and 3, pieces holds "2" and "3", and the result is "its piece 2
    // of 3 comes twice". Being a String, it can be passed as a value to a wrapping sentence such
    // as ProfileUnreadableBecause.
    return refusal_detail::Filled(SentenceOf(R), pieces, sizeof...(Values));
  }
}
