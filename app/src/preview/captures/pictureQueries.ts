// The captures list, the project picture and each capture's image in the shared cache. Pictures
// are held as object URLs, released when their entry is dropped or replaced, so pictures the panel
// no longer shows are not kept for the page's life.
import { useQueryClient, type QueryClient } from "@tanstack/react-query";
import { useQuery } from "../../ui/queries";
import { api, captureImageKey, capturesKey, coverKey } from "../../agent";

const pictureKinds = new Set<unknown>([coverKey("")[0], captureImageKey("", "")[0]]);
/** How long a capture's image stays cached once no thumbnail shows it. */
export const unseenImageMs = 60_000;

const watchedCaches = new WeakSet<QueryClient>();

/** Revokes each picture's object URL when its cache entry goes or holds another one. */
export function releasePictureUrls(client: QueryClient): void {
  if (watchedCaches.has(client)) return;
  watchedCaches.add(client);
  const held = new Map<string, string>();
  client.getQueryCache().subscribe((event) => {
    const { query } = event;
    if (!pictureKinds.has(query.queryKey[0])) return;
    const previous = held.get(query.queryHash);
    if (event.type === "removed") {
      if (previous !== undefined) URL.revokeObjectURL(previous);
      held.delete(query.queryHash);
      return;
    }
    const current: unknown = query.state.data;
    if (typeof current !== "string" || current === previous) return;
    if (previous !== undefined) URL.revokeObjectURL(previous);
    held.set(query.queryHash, current);
  });
}

function usePictureCache(): QueryClient {
  const client = useQueryClient();
  releasePictureUrls(client);
  return client;
}

export function useCaptureList(projectId: string) {
  return useQuery({ queryKey: capturesKey(projectId), queryFn: () => api.captures.list(projectId) });
}

export function useProjectPicture(projectId: string) {
  usePictureCache();
  return useQuery({
    queryKey: coverKey(projectId),
    queryFn: async () => URL.createObjectURL(await api.captures.cover(projectId)),
    retry: false,
    staleTime: Infinity,
  });
}

export function useCaptureImage(projectId: string, name: string) {
  usePictureCache();
  return useQuery({
    queryKey: captureImageKey(projectId, name),
    queryFn: async () => URL.createObjectURL(await api.captures.image(projectId, name)),
    staleTime: Infinity,
    gcTime: unseenImageMs,
  });
}

/** After a capture was kept or removed, or the picture changed. */
export function invalidateCaptures(client: QueryClient, projectId: string): Promise<void> {
  return Promise.all([
    client.invalidateQueries({ queryKey: capturesKey(projectId) }),
    client.invalidateQueries({ queryKey: coverKey(projectId) }),
  ]).then(() => undefined);
}
