#pragma once

// The class factory the document targets load through: the player's built-in classes,
// then the example plugin's, set up once per process as the player does at start-up.
class ClassFactoryC;

namespace fuzz {

ClassFactoryC& document_factory();

}  // namespace fuzz
