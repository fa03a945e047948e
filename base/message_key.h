// TOLMAR_MESSAGE_KEY(name): a translation key whose text is "$" and the constant's own name,
// so that a key and its name cannot drift apart. Keys the client knows with characters a
// name cannot hold ("-") are written out beside them.
#pragma once

#define TOLMAR_MESSAGE_KEY(name) inline constexpr char name[] = "$" #name;
