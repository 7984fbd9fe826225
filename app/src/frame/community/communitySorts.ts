export const communitySorts = ["views", "likes", "new", "following"] as const;
export type CommunitySort = (typeof communitySorts)[number];
