// A stand-in WebGL2 context for Node, where there is none: every call succeeds and does nothing,
// creations return fresh objects, and creations and deletions are counted.
const GL_MAX_TEXTURE_SIZE = 0x0d33;
const GL_ACTIVE_UNIFORMS = 0x8b86;
const GL_ACTIVE_ATTRIBUTES = 0x8b89;

export function fakeCanvas() {
  const counts = new Map();
  const count = (name) => counts.set(name, (counts.get(name) ?? 0) + 1);
  const canvas = { width: 300, height: 150 };
  const overrides = {
    canvas,
    getSupportedExtensions: () => [],
    getExtension: () => null,
    getParameter: (name) => (name === GL_MAX_TEXTURE_SIZE ? 4096 : 0),
    getProgramParameter: (_program, name) =>
      name === GL_ACTIVE_UNIFORMS || name === GL_ACTIVE_ATTRIBUTES ? 0 : true,
    getShaderParameter: () => true,
    getContextAttributes: () => ({ alpha: true, depth: true, antialias: true }),
  };
  const context = new Proxy(overrides, {
    get(target, property) {
      if (property in target) return target[property];
      if (typeof property !== "string") return undefined;
      return (...args) => {
        count(property);
        if (property.startsWith("create")) return { created: property };
        if (property.startsWith("delete") && args[0] == null) counts.set(property, counts.get(property) - 1);
        return undefined;
      };
    },
  });
  canvas.getContext = (type) => (type === "webgl2" ? context : null);
  return { canvas, counts: (name) => counts.get(name) ?? 0 };
}
