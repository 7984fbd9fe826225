// The Basis Universal transcoder three.js ships builds its C++ bindings with `new Function`, which
// the desktop window's script policy (no 'unsafe-eval') refuses, so KTX2 textures never decoded
// there. Its two generated invokers are replaced by closures doing the same work, as Emscripten
// itself builds them without dynamic code.

const BINDING_INVOKER =
  "let[args,invokerFnBody]=createJsInvoker(argTypes,isClassMethodFunc,returns,isAsync);args.push(invokerFnBody);var invokerFn=newFunc(Function,args)(...closureArgs);";

const BINDING_CLOSURE =
  "var invokerFn=function(...callArgs){" +
  "if(callArgs.length!==argCount-2){throwBindingError(`function ${humanName} called with ${callArgs.length} arguments, expected ${argCount-2}`)}" +
  "var destructors=needsDestructorStack?[]:null;var wired=[cppTargetFunc];var thisWired;" +
  "if(isClassMethodFunc){thisWired=argTypes[1].toWireType(destructors,this);wired.push(thisWired)}" +
  "var argsWired=[];for(var i=0;i<argCount-2;++i){argsWired.push(argTypes[i+2].toWireType(destructors,callArgs[i]));wired.push(argsWired[i])}" +
  "var rv=cppInvokerFunc(...wired);" +
  "if(needsDestructorStack){runDestructors(destructors)}else{for(var i=isClassMethodFunc?1:2;i<argTypes.length;++i){" +
  "var param=i===1?thisWired:argsWired[i-2];if(argTypes[i].destructorFunction!==null){argTypes[i].destructorFunction(param)}}}" +
  "if(returns){return argTypes[0].fromWireType(rv)}};";

const METHOD_INVOKER = "var invokerFunction=newFunc(Function,params)(...args);";

const METHOD_CLOSURE =
  "var invokerFunction=function(obj,func,destructorsRef,argsAt){" +
  "var callArgs=kind===0?[obj]:[];var offset=0;" +
  "for(var i=0;i<argCount;++i){callArgs.push(types[i].readValueFromPointer(argsAt+offset));offset+=types[i].argPackAdvance}" +
  "var rv=kind===1?new func(...callArgs):func.call(...callArgs);" +
  "if(!retType.isVoid){return emval_returnValue(retType,destructorsRef,rv)}};";

/** The transcoder's script without dynamic code; fails when the script is not the one expected. */
export function withoutDynamicCode(script: string): string {
  let patched = script;
  for (const [from, to] of [
    [BINDING_INVOKER, BINDING_CLOSURE],
    [METHOD_INVOKER, METHOD_CLOSURE],
  ]) {
    if (patched.split(from).length !== 2)
      throw new Error("The texture transcoder is not the expected build.");
    patched = patched.replace(from, () => to);
  }
  if (/\bnewFunc\(Function\b|\bnew Function\b|\beval\(/.test(patched))
    throw new Error("The texture transcoder still builds code at run time.");
  return patched;
}
