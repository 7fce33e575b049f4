// The reader of window definitions. A definition is readable text that
// describes one root component (a window) and the components it owns, in
// definition order, with their stored properties:
//
//   object Form1: TForm1            // the root: its name and class
//     Caption = 'Cadastro de Clientes'
//     Left = 208                    // integer (an optional leading '-')
//     Font.Style = []               // set of identifiers: [fsBold, fsItalic]
//     OldCreateOrder = False        // boolean: True or False
//     Color = clBtnFace             // identifier
//     object Grid1: TGrid           // an owned component
//       DataSource = Source1        // reference to another component
//       OnTitleClick = Grid1Click   // handler of the root class
//     end
//     object Table1: TTable
//       Columns = <                 // item list
//         item
//           Name = 'A'
//         end>
//       Data = {0300000001 0203}    // hex bytes; white space is ignored
//     end
//   end
//
// Strings are single-quoted, a quote inside is doubled, and they hold UTF-8
// text on one line. "//" starts a comment that runs to the end of the line.
#pragma once

#include <string>

#include "ClassRegistry.h"
#include "Component.h"

namespace cadastro {

// Reads the definition `text` into `root`, in this order:
//  1. The whole text is parsed; its top object must name root's class.
//  2. The root is marked loading, named and given its stored properties.
//  3. Each owned component is created by its class name (owner: the root),
//     marked loading, named, stored in the root's published field of that
//     name if there is one, and given its stored properties right away.
//     Events are wired as they are read, to the root's published handlers.
//  4. References are resolved, now that every component exists.
//  5. Loaded() is called on the root and then on each component in
//     definition order.
// `sourceName` names the text in messages ("Unit1.form line 12: ...").
// THROWS EReadError for malformed text and for an unknown class, property,
// handler or reference, or a value a property does not take; each message
// names the thing. Errors of the components' own (for instance a table that
// fails to open in Loaded()) pass through unchanged. Components created before
// an error stay owned by the root, which destroys them.
void ReadComponent(TComponent& root, const std::string& text, const std::string& sourceName,
                   const TClassRegistry& registry = TClassRegistry::Global());

}  // namespace cadastro
