/** The gallery categories offered when publishing. */
export const appCategories = [
  "Games",
  "Education",
  "Training",
  "Product",
  "Architecture",
  "Art",
  "Tools",
  "Social",
  "Science",
  "Other",
] as const;
