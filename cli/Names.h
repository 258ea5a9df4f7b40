// The names given on the command line: what each stands for, and the
// checks that no output overwrites another output or a source.
#pragma once

#include <optional>
#include <vector>

#include "base/InputFile.h"
#include "base/System.h"

/// A name given on the command line, in the part it plays there.
struct Named {
  String role;  // as the synopsis says it: SOURCE, TARGET, --preview...
  String name;
  bool output;
};

/// "ROLE NAME" as messages say it; - is standard input or output.
String Describe(const Named& n);

/// Refuses an empty name given as ROLE.
void RequireName(const String& role, const String& name);

/// Refuses a preview file whose name is not a PNG's.
void CheckPreviewName(const std::optional<String>& preview);

/// What the name stands for when outputs and sources are compared.
String IdentityOf(const Named& n);

/// NAME with its ASCII letters in lower case: names alike so are one file
/// where names are compared without case (FAT, exFAT, NTFS and SMB as
/// Windows and WSL's /mnt/c use them, APFS and HFS+ by default).
String CaseFolded(const String& name);

/// Refuses, before anything is read or written, an output that would
/// overwrite another output or a source, also one whose name differs from
/// another output's only in case.
void CheckDistinct(const std::vector<Named>& names);

/// The source NAME, - being standard input.
TInputFile OpenInput(const String& name);
