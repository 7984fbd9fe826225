// The queries of the settings, catalogue, preview, 3D content and motion screens. The shared cache
// keeps the library's defaults, but these screens show a failed read at once: a query here is
// retried only when it says so itself.
import {
  useInfiniteQuery as useLibraryInfiniteQuery,
  useQuery as useLibraryQuery,
} from "@tanstack/react-query";

export const useQuery = ((options: Parameters<typeof useLibraryQuery>[0], client) =>
  useLibraryQuery({ retry: false, ...options }, client)) as typeof useLibraryQuery;

export const useInfiniteQuery = ((options: Parameters<typeof useLibraryInfiniteQuery>[0], client) =>
  useLibraryInfiniteQuery({ retry: false, ...options }, client)) as typeof useLibraryInfiniteQuery;

/** The cache's own retries, for the reads whose screen keeps the cache's defaults. */
export const cacheRetries = 3;
