// placeholder until the simulator lands
namespace r7310sim { void Stub() {} }
