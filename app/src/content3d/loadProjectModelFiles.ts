// Gathers a project model and every file it references (buffers, images, material libraries and
// their textures) within the preview's file-count and memory budgets.
import { api, previewBudgetError } from "../agent";
import { gltfPreflight } from "./gltfPreflight";
import { pathExtension, pathFolder, pathName } from "./modelPaths";
import { mtlTextureReferences, objMaterialLibraries, resolveModelReference } from "./modelReferences";

/** A gathered file: the model under its own name, each resource under the name the model uses. */
export type ModelFile = [name: string, bytes: Uint8Array];

export const modelBudgets = {
  fileBytes: 201_326_592,
  totalBytes: 268_435_456,
  files: 64,
};

export const outsideProjectText = "A model resource points outside this project.";
export const tooManyResourcesText = "This model has too many resources to preview (64 files maximum).";

const text = (bytes: Uint8Array) => new TextDecoder().decode(bytes);

/** What a model names directly. */
function modelReferences(kind: string, bytes: Uint8Array): string[] {
  if (kind === "glb" || kind === "gltf") return gltfPreflight(bytes);
  if (kind === "obj") return objMaterialLibraries(text(bytes));
  return [];
}

export async function loadProjectModelFiles(
  projectId: string,
  modelPath: string,
  signal?: AbortSignal,
): Promise<ModelFile[]> {
  let total = 0;
  const download = async (path: string): Promise<Uint8Array> => {
    signal?.throwIfAborted();
    const budget = Math.min(modelBudgets.fileBytes, modelBudgets.totalBytes - total);
    const bytes = await api.assets.rawBytes(projectId, path, signal, budget);
    if (bytes.length > modelBudgets.fileBytes || total + bytes.length > modelBudgets.totalBytes) {
      throw previewBudgetError();
    }
    total += bytes.length;
    return bytes;
  };

  const model = await download(modelPath);
  const files: ModelFile[] = [[pathName(modelPath), model]];
  const folder = pathFolder(modelPath);
  const queue = modelReferences(pathExtension(modelPath), model);
  const taken = new Set([modelPath]);
  let next = 0;
  while (next < queue.length && files.length < modelBudgets.files) {
    const reference = queue[next++];
    const path = resolveModelReference(folder, reference);
    if (path === null) throw new Error(outsideProjectText);
    if (taken.has(path)) continue;
    taken.add(path);
    const bytes = await download(path);
    files.push([reference, bytes]);
    if (pathExtension(path) === "mtl") {
      const libraryFolder = pathFolder(reference);
      for (const texture of mtlTextureReferences(text(bytes))) queue.push(libraryFolder + texture);
    }
  }
  // A leftover that names a file already gathered needs no 65th file.
  const left = queue.slice(next).filter((reference) => {
    const path = resolveModelReference(folder, reference);
    return path === null || !taken.has(path);
  });
  if (left.length > 0) throw new Error(tooManyResourcesText);
  return files;
}
