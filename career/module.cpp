// Career, tournaments and seasons.
namespace career {}
