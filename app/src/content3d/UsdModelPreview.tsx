// The USD model preview's entry: its own chunk, loaded when a USD file is first shown.
export { default } from "./usd-preview/UsdModelPreview";
