// The asset library: the agent searches outside catalogues of 3D models, reads a package's details,
// streams a variant for preview and imports one file into a project. Every library call goes to the
// same address and is told apart by its body.
import { escaped, send } from "./endpoint";
import { agentBlob, agentJson } from "./request";

/** The largest variant the page downloads for its 3D preview. */
export const LIBRARY_PREVIEW_BUDGET = 33_554_432;

export interface AssetLibraryFilters {
  provider?: string;
  format?: string;
}

export interface AssetLibraryItem {
  id: string;
  title: string;
  thumbnail?: string;
  provider: string;
  formats: string[];
}

export interface AssetLibraryPage {
  items: AssetLibraryItem[];
  total: number;
  nextOffset: number | null;
}

export interface AssetLibraryVariant {
  path: string;
  format: string;
  bytes: number;
  importable: boolean;
  reason?: string;
}

export interface AssetLibraryDetail {
  id: string;
  title: string;
  provider: string;
  description?: string;
  thumbnail?: string;
  bytes: number;
  files: number;
  source: string;
  reason?: string;
  variants: AssetLibraryVariant[];
}

const LIBRARY = "/asset-library";

/** Filters with the unchosen ones left out, so the agent sees only what the user picked. */
function chosenFilters(filters: AssetLibraryFilters): AssetLibraryFilters {
  const out: AssetLibraryFilters = {};
  if (filters.provider) out.provider = filters.provider;
  if (filters.format) out.format = filters.format;
  return out;
}

export const assetLibraryEndpoints = {
  search: (query: string, offset = 0, filters: AssetLibraryFilters = {}) =>
    agentJson<AssetLibraryPage>(LIBRARY, send("POST", { query, offset, filters: chosenFilters(filters) })),
  detail: (assetId: string) => agentJson<AssetLibraryDetail>(LIBRARY, send("POST", { id: assetId })),
  preview: (assetId: string, variant: string, signal?: AbortSignal) =>
    agentBlob(LIBRARY, signal, LIBRARY_PREVIEW_BUDGET, send("POST", { id: assetId, variant, preview: true })),
  import: (id: string, assetId: string, signal: AbortSignal | undefined, variant: string) =>
    agentJson<{ path: string }>(`/projects/${escaped(id)}/asset-library`, {
      ...send("POST", { id: assetId, variant }),
      signal,
    }),
};

export const assetLibraryKeys = {
  search: (query: string, offset: number, provider: string, format: string) =>
    ["asset-library", query, offset, provider, format] as const,
  detail: (assetId: string) => ["asset-library-detail", assetId] as const,
};
