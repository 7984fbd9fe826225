// The asset library's entry, loaded as a chunk of its own when the asset panel first opens it.
export { default } from "./asset-library/AssetLibraryDialog";
export type { AssetLibraryDialogProps } from "./asset-library/AssetLibraryDialog";
