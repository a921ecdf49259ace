// What patchwork's files share among themselves: an entry's place and name
// as the patch holds them, and the plan of a file-level patch over an
// image without the check of the image it was made from.
#pragma once

#include <string>
#include <vector>

#include "patchwork.h"

namespace ardane::patchwork {

patch::Place placeOf(const ListedEntry& entry);
std::vector<std::uint8_t> nameBytesOf(const ListedEntry& entry);
// The name bytes as text: printable ASCII as it is, others as \xNN.
std::string nameText(std::span<const std::uint8_t> name);

// What the patch writes into `target`, or the refusal naming every file
// that differs from the patch's original; `patchName` and the target's
// name name them.
Expected<FileApply> planPatch(const ListedImage& target, const patch::FilePatch& model, const std::string& patchName,
                              const Tools& tools);

// The stamp of `stretches` as `tools` computes it.
patch::Stamp stampOf(const Tools& tools, const Stretches& stretches);

// The jobs run as `tools` runs them.
void runJobs(const Tools& tools, std::span<const std::function<void()>> jobs);

}  // namespace ardane::patchwork
