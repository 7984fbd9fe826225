// USD scenes through the agent's USD runtime: its status, the files a scene needs, page-by-page
// reads of its views, writes (edit layers and exports) and the GLB the animated preview plays.
import { escaped, send } from "./endpoint";
import { outside } from "./outside";
import { agentBlob, agentJson, agentRead } from "./request";

export const USD_PREVIEW_BUDGET = 64 * 1024 * 1024;
export const USD_REPORT_HEADER = "x-quillmoor-usd-report";

export interface UsdStatus {
  available: boolean;
  reason?: string;
}

export interface UsdSceneFile {
  path: string;
  bytes: number;
}

export interface UsdFileList {
  files: UsdSceneFile[];
  animated: boolean;
}

export type UsdView = "prims" | "properties" | "variants" | "layers" | "samples";

export interface UsdReadQuery {
  view?: UsdView;
  revision?: string;
  prim?: string;
  property?: string;
  limit?: number;
  cursor?: string;
}

export interface UsdReadAnswer<R = Record<string, unknown>> {
  revision: string;
  result: R;
  dependencies?: number;
  nextCursor?: string | null;
}

export type UsdEdit =
  | { op: "set_attribute"; prim: string; property: string; value: unknown; time?: number }
  | { op: "remove_sample"; prim: string; property: string; time: number }
  | {
      op: "transform";
      prim: string;
      translation?: [number, number, number];
      quaternion?: [number, number, number, number];
      scale?: [number, number, number];
      time?: number;
    }
  | { op: "visibility"; prim: string; value: "invisible" | "inherited"; time?: number }
  | { op: "variant"; prim: string; set: string; selection: string };

export type UsdWriteAction = "edit" | "extract" | "to_glb" | "convert" | "from_gltf";

export interface UsdWriteRequest {
  path: string;
  revision: string;
  output: string;
  action: UsdWriteAction;
  edits?: UsdEdit[];
  prim?: string;
  format?: string;
  flatten?: boolean;
  outputRevision?: string;
}

export type UsdNote = string | Record<string, unknown>;

export interface UsdWriteAnswer {
  output: string;
  outputRevision: string;
  bytes?: number;
  result: { warnings: string[]; unsupported: UsdNote[] };
}

export interface UsdPreviewReport {
  warnings: string[];
  unsupported: string[];
  warningCount: number;
  unsupportedCount: number;
}

export interface UsdPreview {
  blob: Blob;
  report: UsdPreviewReport;
}

const emptyReport = (): UsdPreviewReport => ({
  warnings: [],
  unsupported: [],
  warningCount: 0,
  unsupportedCount: 0,
});

/**
 * The report header's record, each member by its type (a wrong type reads as empty or 0); a header
 * that does not decode or parse fails the call.
 */
export function readUsdReportHeader(value: string | null): UsdPreviewReport {
  if (value === null) return emptyReport();
  const report = outside(JSON.parse(decodeURIComponent(value)));
  if (!report.isRecord) throw new Error("The scene preview's report could not be read.");
  return {
    warnings: report.texts("warnings"),
    unsupported: report.texts("unsupported"),
    warningCount: report.number("warningCount") ?? 0,
    unsupportedCount: report.number("unsupportedCount") ?? 0,
  };
}

const project = (id: string, rest: string) => `/projects/${escaped(id)}${rest}`;

export const usdEndpoints = {
  /** Not available when the agent says nothing. */
  status: () => agentRead<UsdStatus>("/usd/status", { available: false }),
  preview: async (id: string, path: string, revision?: string, signal?: AbortSignal): Promise<UsdPreview> => {
    let header: string | null = null;
    const query = revision === undefined ? "" : `&revision=${escaped(revision)}`;
    const blob = await agentBlob(
      project(id, `/usd/preview?path=${escaped(path)}${query}`),
      signal,
      USD_PREVIEW_BUDGET,
      undefined,
      (headers) => {
        header = headers.get(USD_REPORT_HEADER);
      },
    );
    return { blob, report: readUsdReportHeader(header) };
  },
  files: (id: string, path: string, signal?: AbortSignal) =>
    agentRead<UsdFileList>(
      project(id, `/usd/files?path=${escaped(path)}`),
      { files: [], animated: false },
      { signal },
    ),
  /** An empty answer reads as a result with nothing in it, at no particular revision. */
  read: <R = Record<string, unknown>>(id: string, path: string, query: UsdReadQuery = {}) =>
    agentRead<UsdReadAnswer<R>>(
      project(id, `/usd?path=${escaped(path)}&query=${escaped(JSON.stringify(query))}`),
      { revision: "", result: {} as R },
    ),
  write: (id: string, request: UsdWriteRequest) =>
    agentJson<UsdWriteAnswer>(project(id, "/usd?receipt=true"), send("POST", request)),
};

export const usdKeys = {
  runtime: () => ["usd-runtime"] as const,
  scene: (projectId: string, path: string) => ["usd-scene", projectId, path] as const,
  prims: (projectId: string, path: string, revision: string) =>
    ["usd-prims", projectId, path, revision] as const,
  details: (projectId: string, path: string, revision: string, prim: string, view: UsdView) =>
    ["usd-details", projectId, path, revision, prim, view] as const,
  samples: (projectId: string, path: string, revision: string, prim: string, property: string) =>
    ["usd-samples", projectId, path, revision, prim, property] as const,
  files: (projectId: string, path: string) => ["usd-files", projectId, path] as const,
};
