// Fuzz driver for the assembler: the bytes are a source file, decoded and split
// into lines as a source file is read, and assembled against the shipped
// instruction table. Errors in the source must end up in the error tree; only
// tree and log file failures may leave Assemble. The typed program must agree
// with the trees and the log rendered from it. A source without errors is
// then laid out by the linker's image builders, which may refuse it only with
// their own exception.
#pragma once

#include "assembler/Assembler.h"
#include "fuzz/AssemblyAgreement.h"
#include "foundation/SourceFiles.h"
#include "foundation/TextEncoding.h"
#include "fuzz/FileTreeLoading.h"
#include "fuzz/FuzzInput.h"
#include "linker/ImageLayout.h"

inline void FuzzAssemble(const std::uint8_t* Data, std::size_t Size) {
    // The log is written beside the source, so the source lives in the scratch folder.
    static const std::string SourceName = FuzzScratchPath("source.omb");
    const std::string Text = DecodeFileText(std::string_view(reinterpret_cast<const char*>(Data), Size));
    try {
        TAssembler Assembler;
        TAssemblyResult Result = Assembler.Assemble(SplitSourceLines(Text), SourceName);
        TProgramTrees Trees = Result.Trees();
        FuzzTree::ExpectSoundTree(Trees.CodeTree);
        FuzzTree::ExpectSoundTree(Trees.DataTree);
        FuzzTree::ExpectSoundTree(Trees.ImportTree);
        FuzzTree::ExpectSoundTree(Trees.ErrorTree);
        const std::string Disagreement = TypedResultDisagreement(Result);
        Expect(Disagreement.empty(), "typed program and trees disagree: " + Disagreement);
        if (Result.Program.Errors.empty())
            LayOutImage(Result.Program);
    } catch (const ENotAValidTreeString&) {
    } catch (const ENotAnExistingEntry&) {
    } catch (const EInOutError&) {
    } catch (const ELinkerException&) {
    }
}
