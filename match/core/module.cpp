// Match simulation core.
namespace match {}
