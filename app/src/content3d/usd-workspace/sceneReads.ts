// The workspace's reads of one scene through the USD runtime. Every read after the summary is
// keyed by the summary's revision, so a refresh or a saved edit layer reads everything again.
// Reads are not retried: a failure is shown and the user refreshes.
import { useInfiniteQuery, useQuery } from "../../ui/queries";
import { api, type UsdReadQuery } from "../../agent";
import { usdKeys } from "../../agent/usd";

export interface PrimItem {
  path: string;
  type?: string;
}

export interface PropertyItem {
  name: string;
  kind?: string;
  type?: string;
  value?: unknown;
  targets?: unknown;
  sampleCount?: number;
}

export interface VariantSetItem {
  name: string;
  selection?: string;
  choices?: string[];
}

export interface LayerItem {
  path: string;
  sublayers?: unknown[];
}

export interface SampleItem {
  time: number;
  value: unknown;
}

export interface SceneSummary {
  upAxis?: string;
  metersPerUnit?: number;
  framesPerSecond?: number;
  startTimeCode?: number;
  endTimeCode?: number;
}

export interface PagedView<T> {
  items: T[];
  reading: boolean;
  error: Error | null;
  hasMore: boolean;
  readingMore: boolean;
  readMore: () => void;
}

const once = { retry: false, refetchOnWindowFocus: false, refetchOnReconnect: false } as const;

/** The page's `items`; anything that is not a list counts as none. */
function itemsOf<T>(result: unknown): T[] {
  const items = (result as { items?: unknown } | null | undefined)?.items;
  return Array.isArray(items) ? (items as T[]) : [];
}

export function useRuntimeStatus() {
  return useQuery({ queryKey: usdKeys.runtime(), queryFn: () => api.usd.status(), ...once });
}

export function useSceneSummary(projectId: string, path: string, enabled: boolean) {
  return useQuery({
    queryKey: usdKeys.scene(projectId, path),
    queryFn: () => api.usd.read<SceneSummary>(projectId, path, {}),
    enabled,
    staleTime: Infinity,
    // Opening the window reads the scene again, whatever an earlier window left in the cache.
    refetchOnMount: "always",
    ...once,
  });
}

function usePagedView<T>(
  queryKey: readonly unknown[],
  projectId: string,
  path: string,
  query: UsdReadQuery,
  enabled: boolean,
): PagedView<T> {
  const pages = useInfiniteQuery({
    queryKey,
    queryFn: ({ pageParam }) =>
      api.usd.read(projectId, path, pageParam === undefined ? query : { ...query, cursor: pageParam }),
    initialPageParam: undefined as string | undefined,
    getNextPageParam: (last) => (typeof last.nextCursor === "string" ? last.nextCursor : undefined),
    enabled,
    ...once,
  });
  return {
    items: (pages.data?.pages ?? []).flatMap((page) => itemsOf<T>(page.result)),
    reading: enabled && pages.isPending,
    error: pages.error,
    hasMore: pages.hasNextPage,
    readingMore: pages.isFetchingNextPage,
    readMore: () => void pages.fetchNextPage(),
  };
}

export function usePrims(projectId: string, path: string, revision: string | undefined, enabled: boolean) {
  return usePagedView<PrimItem>(
    usdKeys.prims(projectId, path, revision ?? ""),
    projectId,
    path,
    { view: "prims", revision, limit: 64 },
    enabled && revision !== undefined,
  );
}

export type DetailView = "properties" | "variants" | "layers";

export function useDetails<T>(
  projectId: string,
  path: string,
  revision: string | undefined,
  prim: string | null,
  view: DetailView,
  enabled: boolean,
) {
  // Layers belong to the scene, not to a prim.
  const forPrim = view === "layers" ? "" : prim;
  const query: UsdReadQuery = { view, revision, limit: 32 };
  if (forPrim) query.prim = forPrim;
  return usePagedView<T>(
    usdKeys.details(projectId, path, revision ?? "", forPrim ?? "", view),
    projectId,
    path,
    query,
    enabled && revision !== undefined && forPrim !== null,
  );
}

export function useSamples(
  projectId: string,
  path: string,
  revision: string,
  prim: string,
  property: string,
) {
  return usePagedView<SampleItem>(
    usdKeys.samples(projectId, path, revision, prim, property),
    projectId,
    path,
    { view: "samples", revision, prim, property, limit: 16 },
    true,
  );
}
