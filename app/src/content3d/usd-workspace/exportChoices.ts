// Export formats, their notes, and the write an export sends.
import type { UsdWriteRequest } from "../../agent";
import { hasFormatExtension } from "./workspacePaths";

export type ExportFormat = "usdc" | "usda" | "usdz" | "glb";
export type ExportContent = "scene" | "selection";

export const exportFormats: { format: ExportFormat; label: string; note: string; usdOnly?: true }[] = [
  {
    format: "usdc",
    label: "USD binary (.usdc)",
    note: "A compact USD file for working in Blender and other USD-compatible tools. Referenced assets remain separate.",
  },
  {
    format: "usda",
    label: "USD text (.usda)",
    note: "A readable text file for inspecting or editing USD with other tools.",
  },
  {
    format: "usdz",
    label: "USD package (.usdz)",
    note: "Packages the scene and its dependencies into one file for compatible USD viewers.",
  },
  {
    format: "glb",
    label: "Web model (.glb)",
    note: "For websites and real-time 3D. Some USD materials and scene features cannot be converted; review the report after export.",
    usdOnly: true,
  },
];

export interface ExportChoice {
  path: string;
  revision: string;
  sourceIsUsd: boolean;
  content: ExportContent;
  prim: string | null;
  format: ExportFormat;
  output: string;
  flatten: boolean;
}

/** The write for an export, or null while it cannot be sent (no prim for a selection, an output
 * whose extension is not the format's). */
export function exportRequest(choice: ExportChoice): UsdWriteRequest | null {
  const { path, revision, output, format } = choice;
  if (!hasFormatExtension(output, format)) return null;
  const base = { path, revision, output };
  if (choice.content === "selection") {
    if (choice.prim === null) return null;
    return { ...base, action: "extract", prim: choice.prim, format };
  }
  if (!choice.sourceIsUsd) return { ...base, action: "from_gltf", format, flatten: choice.flatten };
  if (format === "glb") return { ...base, action: "to_glb" };
  return { ...base, action: "convert", format, flatten: choice.flatten };
}
