// The output file name of a job: the input's name in the output folder with
// the format's ending, numbered "(new)", "(new1)", ... past every name this
// batch has given, every name the list reserves and, unless files may be
// replaced, every name already in the folder. A batch of thousands of
// files of one name (from as many folders) into one folder goes on from the
// number the last of them took, so each file costs a try or two instead
// of one for every earlier file of its name.
#include "profiles/option_model.h"

#include "platform/output_names.h"
#include "profiles/text_rules.h"

namespace profiles {

std::string TOptionModel::OutputFileName(const std::string& suffix) {
  const std::string source = FSourceContext ? FSourceContext->FileName : std::string();
  std::string_view name = source;
  name.remove_prefix(source.find_last_of('/') + 1);
  name.remove_suffix(FileNameExtension(name).size());
  std::string directory = FOutputDirectory;
  if (!directory.empty() && !directory.ends_with('/'))
    directory += '/';
  const std::string base = directory + std::string(name);

  auto taken = [&](const std::string& candidate) {
    return FNamesGivenInBatch.contains(candidate) || (FNameReserved && FNameReserved(candidate)) ||
           (!FCommon.Overwrite && platform::OutputNameExists(candidate));
  };
  // The numbers below the remembered one were given or taken when it was
  // remembered; a name freed since is simply not used.
  int& next = FNextNumbers[base + '\0' + suffix];
  std::string fileName = platform::NumberedOutputName(base, next, suffix);
  while (taken(fileName))
    fileName = platform::NumberedOutputName(base, ++next, suffix);
  ++next;
  FNamesGivenInBatch.insert(fileName);
  return fileName;
}

} // namespace profiles
