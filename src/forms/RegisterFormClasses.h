// Registration of the component classes with the class registry, one call per
// layer. The ui module calls both once, before it reads a window definition.
#pragma once

namespace cadastro {

class TClassRegistry;

// TForm, TControl, TLabel, TEdit, TDBGrid, TDBNavigator (this layer).
void RegisterFormClasses(TClassRegistry& registry);

// TDataSource, TClientDataSet. Defined in the data layer, which has no header
// of its own for it.
void RegisterDataClasses(TClassRegistry& registry);

}  // namespace cadastro
