// history: every version of each client, oldest first, from the change log
// (the listing is ClientListing's). An erased client is listed without its
// texts.
#include <string>
#include <vector>

#include "ClientListing.h"
#include "Commands.h"
#include "Register.h"
#include "ToolErrors.h"
#include "Translate.h"

namespace cadastro {

int RunHistory(const ToolContext& context, const HistoryOptions& options) {
  Register reg = Register::OpenExisting(context.fileName);
  std::vector<ClientStory> stories = ReadClientStories(reg.Table());
  if (!options.name.empty()) {
    std::vector<ClientStory> kept;
    for (size_t i : ClientsNamed(reg, stories, options.name)) kept.push_back(std::move(stories[i]));
    stories = std::move(kept);
  }
  if (stories.empty()) {
    if (options.name.empty())
      context.out << Format(Tr("%1 holds no clients."), context.fileName) << "\n";
    else
      context.out << Format(Tr("No client's name begins with \"%1\"."), options.name) << "\n";
    return kExitDone;
  }

  bool first = true;
  for (const ClientStory& story : stories) {
    if (!first) context.out << "\n";
    first = false;
    context.out << ClientTitle(reg, story) << "\n";
    WriteVersions(context.out, reg, story);
  }
  return kExitDone;
}

}  // namespace cadastro
