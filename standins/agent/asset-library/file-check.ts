// Checks a downloaded variant before it is written into a project: a GLB must pass the glTF
// validator without errors, a USD file must read as a USD layer (text, binary, or a zip of stored
// and aligned layers), and every other kind must start with its format's own bytes.
import { HttpError } from "../../lib/http.ts";

const startsWith = (bytes: Buffer, text: string) =>
  bytes.subarray(0, text.length).toString("latin1") === text;

const MAGIC: Record<string, (bytes: Buffer) => boolean> = {
  fbx: (bytes) => startsWith(bytes, "Kaydara FBX Binary  \0"),
  blend: (bytes) => /^BLENDER[-_][vV]\d{3}$/.test(bytes.subarray(0, 12).toString("latin1")),
  ply: (bytes) => startsWith(bytes, "ply\n") || startsWith(bytes, "ply\r\n"),
  vox: (bytes) => startsWith(bytes, "VOX "),
  spz: (bytes) => bytes.length > 2 && bytes[0] === 0x1f && bytes[1] === 0x8b,
};

async function glbIsValid(bytes: Buffer): Promise<boolean> {
  try {
    // Loaded on the first check, not with the agent.
    const { default: validator } = await import("gltf-validator");
    const report = await validator.validateBytes(new Uint8Array(bytes), {
      maxIssues: 1,
    });
    return report.issues.numErrors === 0;
  } catch {
    return false;
  }
}

function usdaIsValid(bytes: Buffer): boolean {
  if (!startsWith(bytes, "#usda 1.0")) return false;
  const text = bytes.toString("utf8");
  if (text.includes("\uFFFD") || text.includes("\0")) return false;
  let depth = 0;
  for (const char of text.replace(/"(?:[^"\\\n]|\\.)*"/g, "")) {
    if (char === "{" || char === "(" || char === "[") depth += 1;
    if (char === "}" || char === ")" || char === "]") depth -= 1;
    if (depth < 0) return false;
  }
  return depth === 0;
}

/** The first entry of a .usdz: stored, aligned to 64 bytes and itself a USD layer. */
function usdzIsValid(bytes: Buffer): boolean {
  if (bytes.length < 30 || bytes.readUInt32LE(0) !== 0x04034b50) return false;
  const method = bytes.readUInt16LE(8);
  const size = bytes.readUInt32LE(18);
  const nameLength = bytes.readUInt16LE(26);
  const extraLength = bytes.readUInt16LE(28);
  const start = 30 + nameLength + extraLength;
  const name = bytes.subarray(30, 30 + nameLength).toString("utf8");
  if (method !== 0 || start % 64 !== 0 || start + size > bytes.length) return false;
  return layerIsValid(name, bytes.subarray(start, start + size));
}

function layerIsValid(name: string, bytes: Buffer): boolean {
  if (name.endsWith(".usdz")) return false;
  if (startsWith(bytes, "PXR-USDC")) return bytes.length >= 88;
  return usdaIsValid(bytes);
}

export async function fileIsValid(format: string, path: string, bytes: Buffer): Promise<boolean> {
  if (format === "glb") return glbIsValid(bytes);
  if (format === "usd") return path.endsWith(".usdz") ? usdzIsValid(bytes) : layerIsValid(path, bytes);
  return MAGIC[format]?.(bytes) ?? false;
}

/** Fails the import when the bytes are not what the package says. */
export async function checkVariantFile(format: string, path: string, bytes: Buffer): Promise<void> {
  if (!(await fileIsValid(format, path, bytes))) {
    throw new HttpError(502, `The downloaded file is not a valid ${format.toUpperCase()} file: ${path}`);
  }
}
