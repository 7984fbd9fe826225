// The community screen's orders, in the order its buttons show them.
export const communitySorts = [
  { id: "views", label: "Most viewed" },
  { id: "likes", label: "Most liked" },
  { id: "new", label: "Newest" },
  /** Offered only when signed in. */
  { id: "following", label: "People you follow" },
] as const;

export type CommunitySort = (typeof communitySorts)[number]["id"];

export function isCommunitySort(value: unknown): value is CommunitySort {
  return communitySorts.some((sort) => sort.id === value);
}
