// The files a model names: where a reference lands in the project, and the material libraries and
// textures named by OBJ and MTL text.

/**
 * The project path of `reference` read from a file in `folder` ("" or ending in "/"), or null when
 * it leaves the project. A reference that does not URI-decode is taken as written.
 */
export function resolveModelReference(folder: string, reference: string): string | null {
  let decoded = reference;
  try {
    decoded = decodeURIComponent(reference);
  } catch {
    // A stray "%" is part of the name.
  }
  const parts: string[] = [];
  for (const part of (folder + decoded).split("/")) {
    if (part === "" || part === ".") continue;
    if (part === "..") {
      if (parts.length === 0) return null;
      parts.pop();
    } else {
      parts.push(part);
    }
  }
  return parts.length === 0 ? null : parts.join("/");
}

/** The material libraries an OBJ names: the rest of each "mtllib" line, trimmed. */
export function objMaterialLibraries(objText: string): string[] {
  const names: string[] = [];
  for (const line of objText.split("\n")) {
    const match = /^mtllib\s+(.+)$/.exec(line.trim());
    if (match) names.push(match[1].trim());
  }
  return names;
}

const textureStatement = /^(map_\S+|bump|disp|norm)$/;

/**
 * The texture a material-library line names, or null. Every option ("-bm 0.5") is read with one
 * value, and the name must be the line's last word: a line with options of several values names
 * nothing. The viewer module reads MTL texture lines by the same rule.
 */
export function mtlTextureReference(line: string): string | null {
  const words = line.trim().split(/\s+/);
  if (!textureStatement.test(words[0])) return null;
  let at = 1;
  while (at < words.length - 1 && words[at].startsWith("-")) at += 2;
  return at === words.length - 1 ? words[at] : null;
}

/** The textures a material library names, in order. */
export function mtlTextureReferences(mtlText: string): string[] {
  const names: string[] = [];
  for (const line of mtlText.split("\n")) {
    const name = mtlTextureReference(line);
    if (name !== null) names.push(name);
  }
  return names;
}
