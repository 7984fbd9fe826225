export { NativeEnginesSection } from "./NativeEnginesSection";
