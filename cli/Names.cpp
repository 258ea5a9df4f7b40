#include "Names.h"

#include "Messages.h"
#include "Options.h"
#include "base/FileIdentity.h"
#include "base/Platform.h"
#include "base/Refusals.h"
#include "base/Streams.h"
#include "base/Text.h"

String Describe(const Named& n) {
  if (n.name == "-") return n.role + " " + (n.output ? "standard output" : "standard input");
  return n.role + " " + Shown(n.name);
}

void RequireName(const String& role, const String& name) {
  if (name.empty()) throw UsageError{Sentence<Refusal::EmptyName>(role)};
}

void CheckPreviewName(const std::optional<String>& preview) {
  if (!preview) return;
  RequireName("--preview", *preview);
  // A stream takes whatever is sent; a file is a PNG by its name.
  if (*preview != "-" && !EndsText(".png", *preview) && !IsStream(*preview))
    throw UsageError{Sentence<Refusal::PreviewNotPng>(Shown(*preview))};
}

String IdentityOf(const Named& n) {
  if (n.name == "-") return DescriptorIdentity(n.output ? platform::kStandardOutput : platform::kStandardInput);
  return FileIdentity(n.name);
}

String CaseFolded(const String& name) {
  String folded = name;
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return folded;
}

void CheckDistinct(const std::vector<Named>& names) {
  std::vector<String> identities;
  for (const Named& n : names) identities.push_back(IdentityOf(n));
  for (std::size_t j = 0; j < names.size(); ++j)
    for (std::size_t i = 0; i < j; ++i) {
      if ((names[i].output || names[j].output) && !identities[i].empty() &&
          identities[i] == identities[j])
        throw UsageError{Sentence<Refusal::SameFile>(Describe(names[j]), Describe(names[i]))};
      // Outputs that do not exist yet have no identity: their names are
      // compared, as a filesystem without case would.
      if (names[i].output && names[j].output && names[i].name != "-" && names[j].name != "-" &&
          names[i].name != names[j].name && CaseFolded(names[i].name) == CaseFolded(names[j].name))
        throw UsageError{Sentence<Refusal::OutputsCaseOnly>(Describe(names[j]), Describe(names[i]))};
    }
}

TInputFile OpenInput(const String& name) {
  return name == "-" ? TInputFile::FromDescriptor(platform::kStandardInput, kStdinName)
                     : TInputFile::Open(name);
}
