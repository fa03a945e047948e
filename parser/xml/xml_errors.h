// The exceptions that end a read of an XML model document.
//
// They stand for faults of the document's structure, not of the model: model faults are reported
// through the builder and the read goes on. None carries more than its message.
#pragma once

#include <stdexcept>

namespace QORL {

/// The input ended, or libxml2 failed, while the reader still needed a node: "Unexpected end".
class XMLReaderError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// "Invalid nesting", "Missing reference" or "Missing LSC location".
class XMLDocError : public std::logic_error
{
public:
    using std::logic_error::logic_error;
};

/// A path was wanted through an element the reader does not know: "XPath is corrupted".
class xpath_corrupt_error : public std::logic_error
{
public:
    using std::logic_error::logic_error;
};

/// A name text holds more than one word: "Invalid identifier" (reported, never leaves a read).
class invalid_id_error : public std::logic_error
{
public:
    using std::logic_error::logic_error;
};

/// A name text does not start with a letter or "_": "Identifier expected" (reported, never
/// leaves a read).
class id_expected_error : public std::logic_error
{
public:
    using std::logic_error::logic_error;
};

}  // namespace QORL
