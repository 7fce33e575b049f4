// The published properties of the visual classes, as a window definition
// names them. Fonts and colours are stored in the platform's terms (a font
// name and a height in pixels, system colour names) and turned into Qt's here.
#include "RegisterFormClasses.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>
#include <cstdlib>
#include <functional>
#include <map>
#include <strings.h>

#include "ClassRegistry.h"
#include "Column.h"
#include "DBGrid.h"
#include "DBNavigator.h"
#include "DataSource.h"
#include "Edit.h"
#include "Form.h"
#include "Label.h"

namespace cadastro {

namespace {

// Compares without regard to letter case, so "clbtnface" and "clBtnFace" are the same name. Colour
// names, font parts, styles and character sets are all matched through it.
bool Same(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// A colour: a system colour name, or a number $00BBGGRR as stored.
QColor ColorFrom(const TPropertyValue& value) {
  // Only a value of kind Integer is read as a number. Every other kind goes on to AsIdentifier and
  // is looked up by name.
  if (value.GetKind() == TPropertyValue::Kind::Integer) {
    // The value becomes unsigned before the shifts, so a negative number is taken apart by its
    // bits instead of carrying its sign along.
    const unsigned bgr = static_cast<unsigned>(value.AsInteger());
    // Red is the lowest byte, the reverse of the usual RRGGBB order: $000080FF gives red 255,
    // green 128, blue 0. Bits 24 to 31 are dropped.
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
  }
  const std::string& name = value.AsIdentifier();
  // The palette is read at the time of the call and the result is a plain QColor, so a colour
  // taken from a system name does not follow a later palette change.
  const QPalette palette = QApplication::palette();
  struct Named {
    const char* name;
    QPalette::ColorRole role;
  };
  static const Named kSystem[] = {
      {"clBtnFace", QPalette::Button},       {"clBtnText", QPalette::ButtonText},
      {"clWindow", QPalette::Base},          {"clWindowText", QPalette::Text},
      {"clHighlight", QPalette::Highlight},  {"clHighlightText", QPalette::HighlightedText},
      {"clInfoBk", QPalette::ToolTipBase},   {"clInfoText", QPalette::ToolTipText},
  };
  for (const Named& n : kSystem)
    if (Same(name, n.name)) return palette.color(n.role);
  struct Fixed {
    const char* name;
    Qt::GlobalColor color;
  };
  // Qt::darkGreen is the half-bright (0, 128, 0); Qt::green would be the full (0, 255, 0). The
  // names here and in the system table do not overlap, so the order of the two searches does not
  // affect the result.
  static const Fixed kFixed[] = {{"clBlack", Qt::black}, {"clWhite", Qt::white},
                                 {"clRed", Qt::red},     {"clGreen", Qt::darkGreen},
                                 {"clBlue", Qt::blue},   {"clGray", Qt::gray}};
  for (const Fixed& f : kFixed)
    if (Same(name, f.name)) return QColor(f.color);
  // An unknown name stops with an error instead of falling back to some default colour.
  // ApplyFontPart does not catch it, so it also ends the setting of a font's Color part.
  throw EReadError("Invalid property value: unknown colour " + name);
}

// The family for a stored font name: the name itself when the system has it,
// else DejaVu Sans, else the system's sans-serif.
QString FamilyFor(const std::string& name) {
  // Each question to the font database runs the font configuration's
  // substitution rules (milliseconds each), and a window definition names
  // the same font for the window and the grid titles: answer once per name.
  static std::map<std::string, QString> known;
  // The key is the stored name exactly as spelled: unlike Same, this lookup tells upper from lower
  // case, and two spellings get an entry each.
  const auto found = known.find(name);
  if (found != known.end()) return found->second;
  QString family = QString::fromStdString(name);
  if (!QFontDatabase::hasFamily(family)) {
    family = QFontDatabase::hasFamily(QStringLiteral("DejaVu Sans"))
                 ? QStringLiteral("DejaVu Sans")
                 : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
  }
  // The substitute is remembered under the name that was asked for, not under its own. A font
  // installed while the program runs is therefore not noticed for a name already answered.
  known.emplace(name, family);
  return family;
}

// One stored part of a font ("Name", "Height", ...), applied to `font`.
// Colour is not part of a QFont; `color` receives it.
void ApplyFontPart(QFont& font, QColor* color, const std::string& part, const TPropertyValue& v) {
  if (Same(part, "Name")) {
    font.setFamily(FamilyFor(v.AsString()));
    font.setStyleHint(QFont::SansSerif);
  } else if (Same(part, "Height")) {
    // Stored negative: the character height in pixels without the leading.
    const int height = std::abs(v.AsInteger());
    // QFont accepts only pixel sizes above zero. The sign has gone by now, so -11 and 11 both give
    // 11 pixels.
    if (height == 0) throw EReadError("Invalid property value: a font height of 0");
    font.setPixelSize(height);
  } else if (Same(part, "Style")) {
    // All four flags start as false because the set is the whole style, not an addition to it:
    // [fsBold] applied to an italic font leaves it bold and upright, and an empty set clears
    // everything.
    bool bold = false, italic = false, underline = false, strikeOut = false;
    for (const std::string& s : v.AsSet()) {
      if (Same(s, "fsBold")) bold = true;
      else if (Same(s, "fsItalic")) italic = true;
      else if (Same(s, "fsUnderline")) underline = true;
      else if (Same(s, "fsStrikeOut")) strikeOut = true;
      else throw EReadError("Invalid property value: unknown font style " + s);
    }
    // The font is touched only after the whole set has been read, so an unknown style throws with
    // the font unchanged.
    font.setBold(bold);
    font.setItalic(italic);
    font.setUnderline(underline);
    font.setStrikeOut(strikeOut);
  } else if (Same(part, "Color")) {
    *color = ColorFrom(v);
  } else if (Same(part, "Charset")) {
    // Text is Unicode throughout: a character set changes nothing, but it
    // must be one the platform knew.
    static const char* const kCharsets[] = {"DEFAULT_CHARSET", "ANSI_CHARSET", "OEM_CHARSET",
                                            "SYMBOL_CHARSET"};
    const std::string& name = v.AsIdentifier();
    bool known = false;
    for (const char* c : kCharsets) known = known || Same(name, c);
    if (!known) throw EReadError("Invalid property value: unknown character set " + name);
  }
}

// Each name needs its branch in ApplyFontPart, which ignores a part it does not know. A name added
// only here would be registered and then have no effect; a branch added only there would not be
// reached from the loops below.
const char* const kFontParts[] = {"Charset", "Color", "Height", "Name", "Style"};

void RegisterControl(TClassRegistry& r) {
  // No creator is given, unlike for the concrete controls. Those name TControl as their parent
  // class, which is why the position, size and tab properties are listed only here.
  r.RegisterClass("TControl", "", nullptr);
  r.Property<TControl>("TControl", "Left", [](TControl& c, const TPropertyValue& v) { c.SetLeft(v.AsInteger()); });
  r.Property<TControl>("TControl", "Top", [](TControl& c, const TPropertyValue& v) { c.SetTop(v.AsInteger()); });
  r.Property<TControl>("TControl", "Width", [](TControl& c, const TPropertyValue& v) { c.SetWidth(v.AsInteger()); });
  r.Property<TControl>("TControl", "Height", [](TControl& c, const TPropertyValue& v) { c.SetHeight(v.AsInteger()); });
  r.Property<TControl>("TControl", "TabOrder", [](TControl& c, const TPropertyValue& v) { c.SetTabOrder(v.AsInteger()); });
  r.Property<TControl>("TControl", "TabStop", [](TControl& c, const TPropertyValue& v) { c.SetTabStop(v.AsBoolean()); });
}

void RegisterForm(TClassRegistry& r) {
  // TForm names no parent class, so it registers Left, Top, Width and Height itself, with its own
  // setters.
  r.RegisterClass("TForm", "", nullptr);
  r.Property<TForm>("TForm", "Left", [](TForm& f, const TPropertyValue& v) { f.SetLeft(v.AsInteger()); });
  r.Property<TForm>("TForm", "Top", [](TForm& f, const TPropertyValue& v) { f.SetTop(v.AsInteger()); });
  r.Property<TForm>("TForm", "Width", [](TForm& f, const TPropertyValue& v) { f.SetWidth(v.AsInteger()); });
  r.Property<TForm>("TForm", "Height", [](TForm& f, const TPropertyValue& v) { f.SetHeight(v.AsInteger()); });
  r.Property<TForm>("TForm", "Caption", [](TForm& f, const TPropertyValue& v) { f.SetCaption(v.AsString()); });
  r.Property<TForm>("TForm", "Color", [](TForm& f, const TPropertyValue& v) { f.SetColor(ColorFrom(v)); });
  r.Property<TForm>("TForm", "OldCreateOrder", [](TForm& f, const TPropertyValue& v) { f.SetOldCreateOrder(v.AsBoolean()); });
  r.Property<TForm>("TForm", "PixelsPerInch", [](TForm& f, const TPropertyValue& v) { f.SetPixelsPerInch(v.AsInteger()); });
  r.Property<TForm>("TForm", "TextHeight", [](TForm& f, const TPropertyValue& v) { f.SetTextHeight(v.AsInteger()); });
  r.Property<TForm>("TForm", "Scaled", [](TForm& f, const TPropertyValue& v) { f.SetScaled(v.AsBoolean()); });
  r.Property<TForm>("TForm", "AutoScroll", [](TForm& f, const TPropertyValue& v) { f.SetAutoScroll(v.AsBoolean()); });
  for (const char* part : kFontParts) {
    // The lambda keeps its own copy of the name, as it runs long after this loop has ended.
    const std::string name = part;
    r.Property<TForm>("TForm", "Font." + name, [name](TForm& f, const TPropertyValue& v) {
      // Each part arrives as a separate property, so the current font is copied, changed in one
      // respect and put back. With Height -11 followed by Name, the second call starts from the
      // 11-pixel font. If ApplyFontPart throws, neither setter below has run and the form keeps
      // its font and colour.
      QFont font = f.Font();
      QColor color = f.FontColor();
      ApplyFontPart(font, &color, name, v);
      f.SetFont(font);
      f.SetFontColor(color);
    });
  }
}

void RegisterLabel(TClassRegistry& r) {
  r.RegisterClass("TLabel", "TControl", [](TComponent* owner) { return new TLabel(owner); });
  r.Property<TLabel>("TLabel", "Caption", [](TLabel& l, const TPropertyValue& v) { l.SetCaption(v.AsString()); });
  r.Property<TLabel>("TLabel", "AutoSize", [](TLabel& l, const TPropertyValue& v) { l.SetAutoSize(v.AsBoolean()); });
  r.Property<TLabel>("TLabel", "Transparent", [](TLabel& l, const TPropertyValue& v) { l.SetTransparent(v.AsBoolean()); });
}

void RegisterEdit(TClassRegistry& r) {
  r.RegisterClass("TEdit", "TControl", [](TComponent* owner) { return new TEdit(owner); });
  r.Property<TEdit>("TEdit", "Text", [](TEdit& e, const TPropertyValue& v) { e.SetText(v.AsString()); });
  r.Property<TEdit>("TEdit", "AutoSelect", [](TEdit& e, const TPropertyValue& v) { e.SetAutoSelect(v.AsBoolean()); });
  r.Property<TEdit>("TEdit", "AutoSize", [](TEdit& e, const TPropertyValue& v) { e.SetAutoSize(v.AsBoolean()); });
  r.Property<TEdit>("TEdit", "MaxLength", [](TEdit& e, const TPropertyValue& v) { e.SetMaxLength(v.AsInteger()); });
  // The signature in the template arguments must agree with the handler type that SetOnChange
  // takes. The grid's OnTitleClick differs: its handler receives a TColumn.
  r.Event<TEdit, void(TComponent*)>("TEdit", "OnChange", [](TEdit& e, std::function<void(TComponent*)> h) {
    e.SetOnChange(std::move(h));
  });
}

void RegisterGrid(TClassRegistry& r) {
  r.RegisterClass("TDBGrid", "TControl", [](TComponent* owner) { return new TDBGrid(owner); });
  // A reference names another component, so its setter receives a TDataSource pointer rather than
  // a stored value to convert.
  r.Reference<TDBGrid, TDataSource>("TDBGrid", "DataSource",
                                    [](TDBGrid& g, TDataSource* s) { g.SetDataSource(s); });
  r.Event<TDBGrid, void(TColumn*)>("TDBGrid", "OnTitleClick", [](TDBGrid& g, std::function<void(TColumn*)> h) {
    g.SetOnTitleClick(std::move(h));
  });
  for (const char* part : kFontParts) {
    const std::string name = part;
    r.Property<TDBGrid>("TDBGrid", "TitleFont." + name, [name](TDBGrid& g, const TPropertyValue& v) {
      QFont font = g.TitleFont();
      QColor color;  // the title row draws its text in the system colours
      // The colour is still parsed although it is then dropped, so an unknown colour name in
      // TitleFont.Color raises the same error as it does for a form.
      ApplyFontPart(font, &color, name, v);
      g.SetTitleFont(font);
    });
  }
}

void RegisterNavigator(TClassRegistry& r) {
  r.RegisterClass("TDBNavigator", "TControl", [](TComponent* owner) { return new TDBNavigator(owner); });
  r.Reference<TDBNavigator, TDataSource>("TDBNavigator", "DataSource",
                                         [](TDBNavigator& n, TDataSource* s) { n.SetDataSource(s); });
  r.Property<TDBNavigator>("TDBNavigator", "ConfirmDelete", [](TDBNavigator& n, const TPropertyValue& v) {
    n.SetConfirmDelete(v.AsBoolean());
  });
}

}  // namespace

// TControl comes first because the label, edit, grid and navigator registrations name it as their
// parent; keep a new control class after it.
void RegisterFormClasses(TClassRegistry& registry) {
  RegisterControl(registry);
  RegisterForm(registry);
  RegisterLabel(registry);
  RegisterEdit(registry);
  RegisterGrid(registry);
  RegisterNavigator(registry);
}

}  // namespace cadastro
